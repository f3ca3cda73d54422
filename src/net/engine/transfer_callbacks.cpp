// What libcurl's callbacks make of a transfer's headers and body, and the words for how
// the transfer ended.
#include "net/engine/transfer_callbacks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace vellinor {
namespace {

bool startsWith(const char* data, std::size_t size, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return size >= n && std::memcmp(data, prefix, n) == 0;
}

bool startsWithNoCase(const char* data, std::size_t size, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (size < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(data[i])) != prefix[i])
            return false;
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A Content-Length line: every value in it (the list form "100, 100" included) must be a
// number and agree with the others of the response.
void noteLength(Transfer& transfer, std::string_view values)
{
    while (!values.empty() && transfer.framingProblem.empty()) {
        const std::size_t comma = values.find(',');
        std::string_view value = values.substr(0, comma);
        values = comma == std::string_view::npos ? std::string_view() : values.substr(comma + 1);
        while (!value.empty() && isBlank(value.front()))
            value.remove_prefix(1);
        while (!value.empty() && isBlank(value.back()))
            value.remove_suffix(1);
        if (value.empty())
            continue;
        std::uint64_t length = 0;
        const bool number =
            value.size() <= 18 && std::all_of(value.begin(), value.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            });
        for (const char c : value)
            length = length * 10 + std::uint64_t(c - '0');
        if (!number)
            transfer.framingProblem = "its length was not a number";
        else if (transfer.blockLength && *transfer.blockLength != length)
            transfer.framingProblem = "it gave its length twice, as " +
                                      std::to_string(*transfer.blockLength) + " and as " +
                                      std::to_string(length) + " bytes";
        else
            transfer.blockLength = length;
    }
}

// Whether the response's framing contradicts itself: lengths that differ, or a length
// beside chunked framing. libcurl takes one of them and reads on; the answer is refused.
bool framingContradicts(Transfer& transfer)
{
    if (transfer.framingProblem.empty() && transfer.blockLength && transfer.blockChunked)
        transfer.framingProblem = "it gave both a length and chunked framing";
    return !transfer.framingProblem.empty();
}

} // namespace

// Every response's header lines pass here: the bound over all of them is kept, and the
// final response (not a 1xx, not a redirect that is followed) begins at its blank line.
size_t transferHeader(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const std::size_t bytes = size * count;
    if (!transfer->owner)
        return 0;
    transfer->headerBytes += bytes;
    if (transfer->headerBytes > RequestDescription::kHeaderBound) {
        transfer->headersTooLarge = true;
        return 0;
    }
    if (transfer->begun)
        return bytes; // trailers of a chunked body
    if (startsWith(data, bytes, "HTTP/")) {
        const char* space = static_cast<const char*>(std::memchr(data, ' ', bytes));
        transfer->blockStatus = 0;
        if (space && data + bytes - space > 3)
            for (int i = 1; i <= 3 && std::isdigit(static_cast<unsigned char>(space[i])); ++i)
                transfer->blockStatus = transfer->blockStatus * 10 + (space[i] - '0');
        transfer->blockHasLocation = false;
        transfer->blockLength.reset();
        transfer->blockChunked = false;
        return bytes;
    }
    if (startsWithNoCase(data, bytes, "location:"))
        transfer->blockHasLocation = true;
    if (startsWithNoCase(data, bytes, "content-length:"))
        noteLength(*transfer, std::string_view(data + 15, bytes - 15));
    if (startsWithNoCase(data, bytes, "transfer-encoding:")) {
        std::string value(data + 18, bytes - 18);
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        transfer->blockChunked =
            transfer->blockChunked || value.find("chunked") != std::string::npos;
    }
    if ((bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n')) {
        const int status = transfer->blockStatus;
        if (status >= 100 && status < 200)
            return bytes; // an interim answer; the real one follows on the same connection
        if (framingContradicts(*transfer))
            return 0;
        // A POST follows no redirect: its 3xx is the answer.
        if (status >= 300 && status < 400 && status != 304 && transfer->blockHasLocation &&
            !transfer->description.post) {
            transfer->sawRedirect = true;
            return bytes;
        }
        transfer->begun = true;
    }
    return bytes;
}

size_t transferBody(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const std::size_t bytes = size * count;
    if (!transfer->owner)
        return 0;
    transfer->begun = true;
    // A compressed body may unpack to no more than 40 times its size once past 10 MiB.
    if (transfer->delivered > 10u * 1024u * 1024u) {
        curl_off_t raw = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_SIZE_DOWNLOAD_T, &raw);
        if (raw > 0 && transfer->delivered > 40u * std::size_t(raw)) {
            transfer->unpackedTooFar = true;
            return 0;
        }
    }
    const std::size_t cap = transfer->description.pageCap;
    const std::size_t room = cap - std::min(cap, transfer->delivered);
    const std::size_t taken = std::min(room, bytes);
    transfer->pending.append(data, static_cast<qsizetype>(taken));
    transfer->delivered += taken;
    if (taken < bytes) {
        transfer->capReached = true;
        return 0;
    }
    return bytes;
}

namespace {

bool mentions(const char* text, const char* word)
{
    return std::strstr(text, word) != nullptr;
}

// What the answer told before it ended: its status, where redirects led, its Retry-After
// and libcurl's words for the end.
TransferOutcome answerTold(const Transfer& transfer, CURLcode code, long status)
{
    TransferOutcome outcome;
    CURL* easy = transfer.easy;
    outcome.httpStatus = transfer.begun ? int(status) : 0;
    if (transfer.sawRedirect) {
        char* effective = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            outcome.finalUrl = QByteArray(effective).left(8192);
    }
    curl_header* retryAfter = nullptr;
    if (transfer.begun &&
        curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &retryAfter) == CURLHE_OK &&
        retryAfter && retryAfter->value)
        outcome.retryAfter = QByteArray(retryAfter->value).left(128);
    outcome.detail = QString::fromUtf8(transfer.errorText[0] ? transfer.errorText.data()
                                                             : curl_easy_strerror(code));
    return outcome;
}

// A bound of ours that stopped the transfer is its fault, whatever libcurl's code says.
bool stoppedByBound(const Transfer& transfer, TransferOutcome& outcome)
{
    if (!transfer.framingProblem.empty()) {
        outcome.error = TransferError::Malformed;
        outcome.detail = QString::fromStdString(transfer.framingProblem);
        return true;
    }
    if (transfer.headersTooLarge) {
        outcome.error = TransferError::HeadersTooLarge;
        return true;
    }
    if (transfer.capReached) {
        outcome.error = TransferError::PageCap;
        return true;
    }
    if (transfer.unpackedTooFar) {
        outcome.error = TransferError::Malformed;
        outcome.detail =
            QStringLiteral("its compressed content unpacked to more than 40 times its size");
        return true;
    }
    return false;
}

// The ends that mean the same with a proxy or without.
bool endedAlikeThroughProxy(const Transfer& transfer, CURLcode code, long status,
                            TransferOutcome& outcome)
{
    switch (code) {
    case CURLE_OK:
        outcome.error = status >= 400 ? TransferError::HttpStatus : TransferError::None;
        return true;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        outcome.error = TransferError::HostNotFound;
        return true;
    case CURLE_TOO_MANY_REDIRECTS:
        outcome.error = TransferError::Redirect;
        return true;
    case CURLE_UNSUPPORTED_PROTOCOL:
        if (transfer.sawRedirect) {
            outcome.error = TransferError::InsecureRedirect;
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// Through a proxy, anything before its tunnel stood is the proxy's doing.
bool proxyFailed(const Transfer& transfer, CURLcode code, TransferOutcome& outcome)
{
    long proxyStatus = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    if (!transfer.description.proxy.use || proxyStatus == 200)
        return false;
    if (proxyStatus >= 300)
        outcome.error = TransferError::ProxyRefused;
    else if (code == CURLE_COULDNT_CONNECT)
        outcome.error = TransferError::ConnectionRefused;
    else
        outcome.error = TransferError::ProxyUnreachable;
    return true;
}

// The failures of the server or the way to it, by libcurl's code and words.
void peerFailure(const Transfer& transfer, CURLcode code, TransferOutcome& outcome)
{
    const char* text = transfer.errorText.data();
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        outcome.error = TransferError::ConnectionRefused;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        outcome.error = TransferError::Tls;
        break;
    case CURLE_SSL_CONNECT_ERROR:
        outcome.error = mentions(text, "unsupported protocol") || mentions(text, "protocol version")
                            ? TransferError::TlsVersion
                            : TransferError::TlsHandshake;
        break;
    case CURLE_BAD_CONTENT_ENCODING:
        outcome.error = TransferError::Malformed;
        outcome.detail = QStringLiteral("its compressed content could not be unpacked");
        break;
    case CURLE_RECV_ERROR:
        outcome.error = TransferError::CutShort;
        if (mentions(text, "chunked")) {
            outcome.error = TransferError::Malformed;
            outcome.detail = QStringLiteral("its division into chunks was broken");
        }
        break;
    case CURLE_OUT_OF_MEMORY:
        // Before the answer begins that is libcurl's own bound on one header line (100 KiB):
        // a line that never ends does not reach the header callback.
        outcome.error = !transfer.begun || mentions(text, "header") ? TransferError::HeadersTooLarge
                                                                    : TransferError::Other;
        break;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
        outcome.error = TransferError::CutShort;
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        outcome.error = transfer.begun ? TransferError::Malformed : TransferError::Other;
        if (transfer.begun)
            outcome.detail = QStringLiteral("its framing was broken");
        break;
    default:
        outcome.error = TransferError::Other;
        break;
    }
}

} // namespace

TransferOutcome transferOutcome(Transfer& transfer, CURLcode code)
{
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    TransferOutcome outcome = answerTold(transfer, code, status);
    if (!stoppedByBound(transfer, outcome) &&
        !endedAlikeThroughProxy(transfer, code, status, outcome) &&
        !proxyFailed(transfer, code, outcome))
        peerFailure(transfer, code, outcome);
    return outcome;
}

} // namespace vellinor
