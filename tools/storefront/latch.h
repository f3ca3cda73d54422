// A gate a test opens by hand: a reply held by it waits until the test says so, so that
// "the reply comes after the test has acted" never depends on how fast the machine is.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>

namespace vellinor::storefront {

class Latch final : public QObject {
    Q_OBJECT
public:
    Latch() = default;

    // Opens the gate for good; callable from any thread, more than once.
    void release();
    bool isReleased() const { return m_released.load(); }

    // Calls action on context's thread once the gate is open: queued, also when it is
    // open already. Nothing is called once context is gone.
    void whenReleased(QObject* context, std::function<void()> action);

signals:
    void released();

private:
    std::atomic<bool> m_released{false};
};

} // namespace vellinor::storefront
