// The program's one libcurl multi handle, driven from the Qt event loop: libcurl's socket
// callback opens and closes a QSocketNotifier per socket and direction, its timer callback
// arms one single-shot QTimer, and both end in curl_multi_socket_action. What the
// transfers received is handed on only after libcurl has returned, so a receiver may do
// anything, a nested event loop included.
#pragma once

#include "net/engine/transfer_receiver.h"
#include "net/transfer.h"

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace vellinor {

// One easy handle and what its callbacks gathered since they were last read. The engine
// owns it; the receiver that started it hears of it until it ends or is dropped (a
// receiver drops its transfer before it goes away).
struct Transfer {
    ~Transfer();

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    TransferReceiver* owner = nullptr;
    RequestDescription description;
    std::array<char, CURL_ERROR_SIZE> errorText{};

    // Header bookkeeping: the response being read and the bound over all of them.
    std::size_t headerBytes = 0;
    int blockStatus = 0;
    bool blockHasLocation = false;
    bool sawRedirect = false;
    bool headersTooLarge = false;
    // The framing the response being read gives: its length (all its values agree) and
    // whether it is chunked. A contradiction ends the transfer with these words.
    std::optional<std::uint64_t> blockLength;
    bool blockChunked = false;
    std::string framingProblem;

    // The body: what arrived since the last hand-on, and what was handed on so far.
    bool begun = false;
    bool beginHandedOn = false;
    QByteArray pending;
    std::size_t delivered = 0;
    bool capReached = false;
    bool unpackedTooFar = false;
};

class CurlEngine final : public QObject {
    Q_OBJECT
public:
    // The program's engine, made on first use and ended with the application object.
    static CurlEngine& instance();
    // The engine if it has been made and not yet ended.
    static CurlEngine* existing();
    ~CurlEngine() override;

    // At most this many connections to one host at once (0: no bound). Requests beyond
    // it wait for a connection.
    void setMaxHostConnections(int count);
    // Keeps up to this many idle connections open for later requests (the least kept is
    // kMinKeptConnections).
    void setKeptConnections(int count);
    static constexpr int kMinKeptConnections = 16;

    // Starts a transfer; its receiver hears of it until it ends or is dropped.
    std::shared_ptr<Transfer> start(const RequestDescription& description,
                                    TransferReceiver* receiver);
    // Stops a transfer whose owner no longer wants it; nothing more is handed on.
    void drop(Transfer* transfer);

private:
    CurlEngine();

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* engine, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* engine);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void handOn();
    // The transfer's begin, then its piece waiting, to its owner while it has one.
    void handOnReceived(Transfer& transfer);
    void readFinished();
    void remove(const std::shared_ptr<Transfer>& transfer);

    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    CURLM* m_multi = nullptr;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, Watch> m_sockets;
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> m_transfers;
    int m_acting = 0;
};

} // namespace vellinor
