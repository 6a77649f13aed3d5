#include "gateway/http/request_parser.h"

namespace quenli::gateway::http {

bool parseRequestHead(const QByteArray &head, HttpRequest &request, bool &http10)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return false;
    request.method = requestLine[0].toUpper();
    if (request.method.isEmpty() || !requestLine[1].startsWith('/'))
        return false;
    request.setTarget(requestLine[1]);
    http10 = requestLine[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        request.headers.append({ line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed() });
    }
    return true;
}

ChunkedBodyDecoder::Status ChunkedBodyDecoder::decode(QByteArray &buffer, QByteArray &body)
{
    for (;;) {
        switch (m_step) {
        case Step::Size: {
            const qsizetype lineEnd = buffer.indexOf("\r\n");
            if (lineEnd < 0)
                return Status::NeedMore;
            QByteArray sizeText = buffer.left(lineEnd);
            const qsizetype extension = sizeText.indexOf(';');
            if (extension >= 0)
                sizeText.truncate(extension);
            bool ok = false;
            const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return Status::Malformed;
            buffer.remove(0, lineEnd + 2);
            // Compared as what is left, so a size near the integer range cannot wrap the sum.
            if (size > m_maxBodyBytes - body.size())
                return Status::TooLarge;
            m_remaining = size;
            m_step = size == 0 ? Step::Trailer : Step::Data;
            break;
        }
        case Step::Data: {
            const qsizetype take = qMin(m_remaining, buffer.size());
            body.append(buffer.left(take));
            buffer.remove(0, take);
            m_remaining -= take;
            if (m_remaining > 0)
                return Status::NeedMore;
            m_step = Step::DataEnd;
            break;
        }
        case Step::DataEnd:
            if (buffer.size() < 2)
                return Status::NeedMore;
            if (!buffer.startsWith("\r\n"))
                return Status::Malformed;
            buffer.remove(0, 2);
            m_step = Step::Size;
            break;
        case Step::Trailer: {
            const qsizetype lineEnd = buffer.indexOf("\r\n");
            if (lineEnd < 0)
                return Status::NeedMore;
            buffer.remove(0, lineEnd + 2);
            if (lineEnd == 0)
                return Status::Done;
            break;
        }
        }
    }
}

} // namespace quenli::gateway::http
