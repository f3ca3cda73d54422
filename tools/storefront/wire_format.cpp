// The wire format: requests read, replies described, gzip written by zlib.
#include "storefront/wire_format.h"

#include "storefront/storefront_pages.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace vellinor::storefront {

// ---------------------------------------------------------------------------- Request

QByteArray Request::path() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray Request::rawQuery() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

QByteArray Request::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool Request::hasHeader(QByteArrayView name) const
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto& h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

std::optional<QByteArray> Request::queryItem(QByteArrayView key) const
{
    const QByteArray wanted = QByteArray::fromPercentEncoding(key.toByteArray());
    for (const QByteArray& item : rawQuery().split('&')) {
        const qsizetype eq = item.indexOf('=');
        const QByteArray name = QByteArray::fromPercentEncoding(eq < 0 ? item : item.left(eq));
        if (name == wanted)
            return QByteArray::fromPercentEncoding(eq < 0 ? QByteArray() : item.mid(eq + 1));
    }
    return std::nullopt;
}

// ------------------------------------------------------------------------------ Reply

Reply Reply::withFault(Fault kind, qsizetype after) &&
{
    fault = kind;
    faultAfter = after;
    return std::move(*this);
}

Reply Reply::silent()
{
    return Reply().withFault(Fault::Silent);
}

Reply Reply::html(QByteArray page, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.emplaceBack("Content-Type", "text/html; charset=windows-1252");
    reply.body = std::move(page);
    return reply;
}

Reply Reply::redirect(const QByteArray& location, int status)
{
    Reply reply = html("<html><body><a href=\"" +
                           QByteArray::fromStdString(htmlEscape(location.toStdString())) +
                           "\">Moved</a></body></html>\n",
                       status);
    reply.headers.emplaceBack("Location", location);
    return reply;
}

Reply Reply::encodedHtml(QByteArray bodyAsSent, const QByteArray& contentEncoding, int status)
{
    Reply reply = html(std::move(bodyAsSent), status);
    reply.headers.emplaceBack("Content-Encoding", contentEncoding);
    return reply;
}

Reply Reply::rawResponse(QByteArray bytes)
{
    Reply reply;
    reply.body = std::move(bytes);
    reply.framing = Framing::Raw;
    reply.closeConnection = true;
    return reply;
}

Reply::Interim Reply::earlyHints(const QByteArray& link)
{
    return Interim{103, {{"Link", link}}};
}

Reply Reply::notFound()
{
    return html(wire::errorPage(404), 404);
}

Reply Reply::gzippedHtml(const QByteArray& page, int status)
{
    return encodedHtml(gzipped(page), "gzip", status);
}

QByteArray gzipped(const QByteArray& data)
{
    z_stream stream{};
    // A window of 15 bits plus 16 asks zlib for the gzip wrapper (header, CRC-32, size).
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    QByteArray out;
    const auto* in = reinterpret_cast<const Bytef*>(data.constData());
    qsizetype left = data.size();
    int status = Z_OK;
    char buffer[16384];
    do {
        const uInt take = static_cast<uInt>(std::min<qsizetype>(left, UINT_MAX));
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = take;
        in += take;
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (left > 0);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

namespace wire {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 102:
        return "Processing";
    case 103:
        return "Early Hints";
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
}

QByteArray headerLines(const HeaderList& headers)
{
    QByteArray lines;
    for (const auto& [name, value] : headers)
        lines += name + ": " + value + "\r\n";
    return lines;
}

bool hasToken(QByteArrayView headerValue, QByteArrayView token)
{
    for (const QByteArray& part : headerValue.toByteArray().split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray errorPage(int status)
{
    return "<html><head><title>" + reasonPhrase(status) + "</title></head><body><h1>" +
           QByteArray::number(status) + " " + reasonPhrase(status) + "</h1></body></html>\n";
}

bool parseRequestHead(QByteArrayView head, Request& request)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> parts = lines.front().trimmed().split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.") || parts[1].isEmpty())
        return false;
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        request.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return true;
}

} // namespace wire

} // namespace vellinor::storefront
