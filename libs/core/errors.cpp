/*
 * Implements the exception family and the functions that turn a caught exception into text.
 * Constructing an error captures the stack in the base class, by a Windows or a glibc-style route,
 * while the message parts stay in the derived class. The text is built later through the virtual
 * textForm, which what() caches and describeException calls directly.
 */
#include "core/errors.h"

#include <QJsonDocument>
#include <QJsonObject>

#ifdef Q_OS_WIN
#include <QFileInfo>

#include <windows.h>
#else
#include <cxxabi.h>
#include <execinfo.h>
#endif

#include <cstdlib>
#include <memory>

namespace quenli::core {
namespace {

#ifdef Q_OS_WIN

/// Each frame as its module and offset ("app.dll+0x1a2b"): a build without
/// debug information has no names to give.
QStringList captureStack()
{
    void *frames[48];
    // Skip the frames of the error constructors themselves.
    const USHORT count = CaptureStackBackTrace(2, 48, frames, nullptr);
    QStringList lines;
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        wchar_t path[MAX_PATH] = {};
        // The address flag finds the module that holds the frame, and the unchanged reference
        // count means there is no handle to free. Frames outside any module fall to the bare
        // address below.
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                static_cast<LPCWSTR>(frames[i]), &module)
            && GetModuleFileNameW(module, path, MAX_PATH) > 0) {
            // The offset stays the same wherever the module is loaded: base 0x10000 and frame
            // 0x11a2b give +0x1a2b.
            const auto offset = quintptr(frames[i]) - quintptr(module);
            lines.append(QFileInfo(QString::fromWCharArray(path)).fileName() + QStringLiteral("+0x")
                + QString::number(offset, 16));
        } else {
            lines.append(QStringLiteral("0x") + QString::number(quintptr(frames[i]), 16));
        }
    }
    return lines;
}

#else

QStringList captureStack()
{
    void *frames[48];
    const int count = backtrace(frames, 48);
    // backtrace_symbols returns one allocated block that holds the pointers and their strings, so
    // a single free releases it all.
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    QStringList lines;
    if (!symbols)
        return lines;
    // Skip the frames of the error constructors themselves.
    for (int i = 2; i < count; ++i) {
        QString line = QString::fromLocal8Bit(symbols.get()[i]);
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype plus = line.indexOf(QLatin1Char('+'), open);
        // A line such as "app(_Z3foov+0x1f)" has a name between the bracket and the plus. In
        // "app(+0x1f)" the plus follows at once, and the line is kept as it is.
        if (open >= 0 && plus > open + 1) {
            const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLatin1();
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> demangled(
                abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
            // Names that are not mangled C++, such as main, fail to demangle and keep their raw
            // line.
            if (status == 0 && demangled)
                line = line.left(open + 1) + QString::fromLatin1(demangled.get()) + line.mid(plus);
        }
        lines.append(line);
    }
    return lines;
}

#endif

} // namespace

QuenliError::QuenliError()
    : m_stack(captureStack())
{
}

const char *QuenliError::what() const noexcept
{
    // Built on first use, because the derived textForm cannot be reached from the base
    // constructor. The returned pointer refers to the cached bytes, so it lasts no longer than
    // this error.
    if (m_what.isEmpty())
        m_what = textForm().toUtf8();
    return m_what.constData();
}

AuthError::AuthError(QString message, int status, QString code)
    : m_message(std::move(message))
    , m_status(status)
    , m_code(std::move(code))
{
}

bool AuthError::isTransient() const
{
    // The default status 0 counts as not transient.
    return m_status == 429 || (m_status >= 500 && m_status <= 599);
}

QString AuthError::textForm() const
{
    QString text = QStringLiteral("AuthError: ") + m_message;
    // A code is shown only beside a status: 400 with code "x" gives " (status 400, code x)", while
    // status 0 leaves out both.
    if (m_status != 0)
        text += QStringLiteral(" (status %1%2)")
                    .arg(m_status)
                    .arg(m_code.isEmpty() ? QString() : QStringLiteral(", code ") + m_code);
    return text;
}

PostgrestError::PostgrestError(QString message, QString code, QString details, QString hint, int status)
    : m_message(std::move(message))
    , m_code(std::move(code))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
    , m_status(status)
{
}

QString PostgrestError::textForm() const
{
    // Empty parts are skipped with their labels; the HTTP status is not part of the text.
    QString text = QStringLiteral("PostgrestError: ") + m_message;
    if (!m_code.isEmpty())
        text += QStringLiteral(" (code ") + m_code + QLatin1Char(')');
    if (!m_details.isEmpty())
        text += QStringLiteral(" details: ") + m_details;
    if (!m_hint.isEmpty())
        text += QStringLiteral(" hint: ") + m_hint;
    return text;
}

StorageError::StorageError(QString message, int status, QString error)
    : m_message(std::move(message))
    , m_status(status)
    , m_error(std::move(error))
{
}

QString StorageError::textForm() const
{
    // The error field is left out of the text and is read through its accessor.
    QString text = QStringLiteral("StorageError: ") + m_message;
    if (m_status != 0)
        text += QStringLiteral(" (status %1)").arg(m_status);
    return text;
}

FunctionError::FunctionError(int status, QByteArray body, QString reason)
    : m_status(status)
    , m_body(std::move(body))
    , m_reason(std::move(reason))
{
}

QString FunctionError::message() const
{
    // Prefer the function's own {"error": "..."} or {"message": "..."} text.
    const QJsonObject object = QJsonDocument::fromJson(m_body).object();
    // A body that is not a JSON object gives an empty object and falls through. A key counts only
    // if its value is a string, so {"error": 5, "message": "gone"} yields "gone".
    for (const auto key : { QLatin1String("error"), QLatin1String("message") }) {
        if (object.value(key).isString())
            return object.value(key).toString();
    }
    if (!m_reason.isEmpty())
        return m_reason;
    // The limit is 200 bytes, not characters, so a multi-byte character at the cut can end up as a
    // replacement character.
    return QString::fromUtf8(m_body.left(200));
}

QString FunctionError::textForm() const
{
    // The number is filled in first, so a "%1" inside the message is not taken for a placeholder.
    return QStringLiteral("FunctionError: status %1, %2").arg(m_status).arg(message());
}

NetworkError::NetworkError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
{
}

QString NetworkError::textForm() const
{
    switch (m_kind) {
    case Kind::Socket:
        return QStringLiteral("SocketError: ") + m_message;
    case Kind::Tls:
        return QStringLiteral("TlsHandshakeError: ") + m_message;
    case Kind::Timeout:
        return QStringLiteral("TimeoutError: ") + m_message;
    case Kind::Other:
        break;
    }
    return QStringLiteral("NetworkError: ") + m_message;
}

PlainError::PlainError(QString message)
    : m_message(std::move(message))
{
}

QString PlainError::textForm() const
{
    return QStringLiteral("Exception: ") + m_message;
}

JsonTypeError::JsonTypeError(QString key, QString problem)
    : m_key(std::move(key))
    , m_problem(std::move(problem))
{
}

QString JsonTypeError::message() const
{
    // Both values go into a single arg call, so a "%2" inside the key stays literal.
    return QStringLiteral("\"%1\" %2").arg(m_key, m_problem);
}

QString JsonTypeError::textForm() const
{
    return QStringLiteral("JsonTypeError: ") + message();
}

QString describeException(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered here.
    if (!error)
        return QStringLiteral("Unknown error");
    try {
        // Rethrowing is how the type behind the pointer is found. QuenliError must be caught
        // before its base std::exception, or its UTF-8 what() would be read in the local encoding.
        std::rethrow_exception(error);
    } catch (const QuenliError &e) {
        return e.textForm();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QStringList stackTraceOf(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const QuenliError &e) {
        // The list is returned by value, so it stays valid after the exception is gone.
        return e.stackTrace();
    } catch (...) {
        return {};
    }
}

} // namespace quenli::core
