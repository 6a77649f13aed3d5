/*
 * Turns the raw argument vector into Qt strings, with a fresh stateless decoder for each argument
 * so that a malformed one cannot affect the next.
 */
#include "launch_arguments.h"

#include <QStringDecoder>

namespace quenli::host {

QStringList collectLaunchArguments(int argc, const char *const *argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString arg = decoder.decode(QByteArrayView(argv[i]));
        args.append(decoder.hasError() ? QString() : arg);
    }
    return args;
}

} // namespace quenli::host
