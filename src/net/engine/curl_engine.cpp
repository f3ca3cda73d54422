// The libcurl multi handle on the Qt event loop, the options every GET is made with, and
// the words for how a transfer ended.
#include "net/engine/curl_engine.h"

#include "net/engine/transfer_callbacks.h"

#include "net/trusted_authorities.h"
#include "vellinor_config.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>

namespace vellinor {
namespace {

CurlEngine* g_engine = nullptr;

// How long the multi handle keeps a parsed authority file: the whole of any run.
constexpr long kAuthorityCacheSeconds = 7L * 24 * 3600;

void endEngine()
{
    delete g_engine;
    g_engine = nullptr;
}

// The bundle of the system's authorities that libcurl was built to read.
QByteArray systemAuthorities()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->cainfo ? QByteArray(info->cainfo) : QByteArray();
}

} // namespace

Transfer::~Transfer()
{
    if (easy)
        curl_easy_cleanup(easy);
    if (headerList)
        curl_slist_free_all(headerList);
}

CurlEngine& CurlEngine::instance()
{
    if (!g_engine) {
        g_engine = new CurlEngine;
        qAddPostRoutine(endEngine);
    }
    return *g_engine;
}

CurlEngine* CurlEngine::existing()
{
    return g_engine;
}

CurlEngine::CurlEngine()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialised);
    qRegisterMetaType<TransferOutcome>();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlEngine::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlEngine::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    setKeptConnections(0);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlEngine::~CurlEngine()
{
    for (auto& [easy, transfer] : m_transfers)
        curl_multi_remove_handle(m_multi, easy);
    m_transfers.clear();
    for (auto& [socket, watch] : m_sockets) {
        delete watch.read;
        delete watch.write;
    }
    curl_multi_cleanup(m_multi);
}

void CurlEngine::setMaxHostConnections(int count)
{
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(std::max(0, count)));
}

void CurlEngine::setKeptConnections(int count)
{
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, long(std::max(kMinKeptConnections, count)));
}

std::shared_ptr<Transfer> CurlEngine::start(const RequestDescription& description,
                                            TransferReceiver* receiver)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->owner = receiver;
    transfer->description = description;
    CURL* easy = curl_easy_init();
    transfer->easy = easy;
    const RequestDescription& d = transfer->description;
    static const QByteArray userAgent = QByteArrayLiteral("Vellinor/" VELLINOR_VERSION);

    curl_easy_setopt(easy, CURLOPT_URL, d.url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(d.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &transferHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &transferBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    if (d.post) {
        // A POST is never repeated on another address: no redirect is followed for it.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(d.postBody.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, d.postBody.constData());
    }

    // Strict TLS 1.2 or later against the system's authorities, and the extra ones too.
    // The authorities are named by one file and no folder: libcurl then parses the file
    // once into a store that the multi handle keeps for every later connection naming the
    // same file (a folder of authorities turns that off), and a kept connection is lent
    // only to requests naming the same file, so never to one that trusts less.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, kAuthorityCacheSeconds);
    const QByteArray systemBundle =
        d.systemAuthorities.isEmpty() ? systemAuthorities() : d.systemAuthorities;
    QByteArray bundleFile = d.authorities ? d.authorities->bundleFile(systemBundle) : systemBundle;
    if (d.authorities && bundleFile.isEmpty()) {
        // No file could be written: the bytes go with the request, and are compared when
        // connections are matched.
        const QByteArray& bundle = d.authorities->bundleWith(systemBundle);
        curl_blob blob{const_cast<char*>(bundle.constData()), std::size_t(bundle.size()),
                       CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    } else if (!bundleFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundleFile.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }

    // The proxy is on or off by the setting alone: "" turns off the environment's.
    if (d.proxy.use) {
        const QByteArray proxy = "http://" + d.proxy.name().toUtf8();
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    } else {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }

    for (const auto& [name, value] : d.headers)
        transfer->headerList =
            curl_slist_append(transfer->headerList, QByteArray(name + ": " + value).constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);

    m_transfers.emplace(easy, transfer);
    curl_multi_add_handle(m_multi, easy);
    return transfer;
}

void CurlEngine::drop(Transfer* transfer)
{
    transfer->owner = nullptr;
    const auto it = m_transfers.find(transfer->easy);
    if (it == m_transfers.end())
        return;
    if (m_acting > 0) {
        // Inside libcurl: its callbacks refuse the transfer from now on, and it leaves the
        // multi handle once libcurl has returned.
        QMetaObject::invokeMethod(
            this,
            [this, weak = std::weak_ptr<Transfer>(it->second)] {
                if (const auto transfer = weak.lock();
                    transfer && m_transfers.count(transfer->easy))
                    remove(transfer);
            },
            Qt::QueuedConnection);
        return;
    }
    remove(it->second);
}

void CurlEngine::remove(const std::shared_ptr<Transfer>& transfer)
{
    const std::shared_ptr<Transfer> keep = transfer;
    curl_multi_remove_handle(m_multi, keep->easy);
    m_transfers.erase(keep->easy);
}

int CurlEngine::onSocket(CURL*, curl_socket_t socket, int what, void* engine, void*)
{
    static_cast<CurlEngine*>(engine)->watch(socket, what);
    return 0;
}

int CurlEngine::onTimer(CURLM*, long timeoutMs, void* engine)
{
    auto* self = static_cast<CurlEngine*>(engine);
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlEngine::watch(curl_socket_t socket, int what)
{
    Watch& watch = m_sockets[socket];
    const auto retire = [](QSocketNotifier*& notifier) {
        if (!notifier)
            return;
        // It may be the one whose signal runs right now.
        notifier->setEnabled(false);
        notifier->disconnect();
        notifier->deleteLater();
        notifier = nullptr;
    };
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (!wantRead)
        retire(watch.read);
    if (!wantWrite)
        retire(watch.write);
    if (wantRead && !watch.read) {
        watch.read = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this,
                [this, socket] { act(socket, CURL_CSELECT_IN); });
    }
    if (wantWrite && !watch.write) {
        watch.write = new QSocketNotifier(qintptr(socket), QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this,
                [this, socket] { act(socket, CURL_CSELECT_OUT); });
    }
    if (what == CURL_POLL_REMOVE)
        m_sockets.erase(socket);
}

void CurlEngine::act(curl_socket_t socket, int events)
{
    int running = 0;
    ++m_acting;
    curl_multi_socket_action(m_multi, socket, events, &running);
    --m_acting;
    if (m_acting == 0) {
        handOn();
        readFinished();
    }
}

void CurlEngine::handOn()
{
    std::vector<std::shared_ptr<Transfer>> active;
    active.reserve(m_transfers.size());
    for (const auto& [easy, transfer] : m_transfers)
        if (transfer->owner && (transfer->begun || !transfer->pending.isEmpty()))
            active.push_back(transfer);
    for (const auto& transfer : active)
        handOnReceived(*transfer);
}

void CurlEngine::handOnReceived(Transfer& transfer)
{
    // The begin first; a receiver may drop the request, so its owner is asked each time.
    if (transfer.begun && !transfer.beginHandedOn && transfer.owner) {
        transfer.beginHandedOn = true;
        transfer.owner->transferBegins();
    }
    if (!transfer.pending.isEmpty() && transfer.owner)
        transfer.owner->transferPiece(std::exchange(transfer.pending, {}));
}

void CurlEngine::readFinished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const auto it = m_transfers.find(message->easy_handle);
        if (it == m_transfers.end())
            continue;
        const std::shared_ptr<Transfer> transfer = it->second;
        const CURLcode code = message->data.result;
        const TransferOutcome outcome = transferOutcome(*transfer, code);
        remove(transfer);
        // What arrived with the end goes on before it.
        handOnReceived(*transfer);
        if (TransferReceiver* owner = std::exchange(transfer->owner, nullptr))
            owner->transferEnds(outcome);
    }
}

} // namespace vellinor
