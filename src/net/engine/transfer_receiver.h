// What the engine tells the one who started a transfer: the narrow side of a request
// that the engine sees. Each call comes after libcurl has returned, so a receiver may do
// anything, drop its transfer or start others included.
#pragma once

#include "net/transfer.h"

#include <QByteArray>

namespace vellinor {

class TransferReceiver {
public:
    // The final response's headers have arrived.
    virtual void transferBegins() = 0;
    // The next piece of the body, in order.
    virtual void transferPiece(const QByteArray& bytes) = 0;
    // The transfer is over; nothing follows.
    virtual void transferEnds(const TransferOutcome& outcome) = 0;

protected:
    ~TransferReceiver() = default;
};

} // namespace vellinor
