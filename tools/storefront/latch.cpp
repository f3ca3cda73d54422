// The gate's two halves: the test's release and the server thread's wait.
#include "storefront/latch.h"

#include <memory>
#include <utility>

namespace vellinor::storefront {

void Latch::release()
{
    if (!m_released.exchange(true))
        Q_EMIT released();
}

void Latch::whenReleased(QObject* context, std::function<void()> action)
{
    // Connected first and checked after, so that a release in between is never missed;
    // the shared flag makes sure the action runs once even when both paths fire.
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    const auto runOnce = [pending] {
        if (auto run = std::exchange(*pending, nullptr))
            run();
    };
    connect(this, &Latch::released, context, runOnce, Qt::QueuedConnection);
    if (isReleased())
        QMetaObject::invokeMethod(context, runOnce, Qt::QueuedConnection);
}

} // namespace vellinor::storefront
