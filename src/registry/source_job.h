// Questions to the sources beside RDAP (WHOIS, DNS): each question is an object that
// waits in a StartQueue for its turn, then asks, and ends with one signal of its own.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace vellinor::registry {

class SourceJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Stops the question, queued or asking; no signal follows.
    void abort();
    bool aborted() const { return m_aborted; }

protected:
    friend class StartQueue;
    // Its turn has come: ask now. The time-out starts here, not when it was queued.
    virtual void begin() = 0;
    // Drops connections and timers; called once, by abort().
    virtual void stop() = 0;
    // Tells the queue that the question is over (answered, failed or aborted).
    void over();

private:
    QPointer<class StartQueue> m_queue;
    QString m_key;
    bool m_aborted = false;
    bool m_running = false;
};

// Starts the questions queued under each key (a server): at most perKey running per key
// and inAll in all, and starts of one key at least its gap apart. The gap starts at
// gapMs and doubles up to maxGapMs each time a server asks to slow down.
class StartQueue : public QObject {
    Q_OBJECT
public:
    StartQueue(int perKey, int inAll, qint64 gapMs, qint64 maxGapMs, QObject* parent = nullptr);

    // The job begins from the event loop when its turn comes, never inside enqueue().
    void enqueue(const QString& key, SourceJob* job);
    void slowDown(const QString& key);
    int running() const { return m_running; }
    qint64 gapMs(const QString& key) const { return m_keys.value(key).gapMs; }

private:
    friend class SourceJob;
    struct Key {
        std::deque<QPointer<SourceJob>> waiting;
        int running = 0;
        qint64 nextStartMs = 0;
        qint64 gapMs = 0;
    };
    void ended(SourceJob* job);
    void pump();

    int m_perKey;
    int m_inAll;
    qint64 m_gapMs;
    qint64 m_maxGapMs;
    int m_running = 0;
    QHash<QString, Key> m_keys;
    QElapsedTimer m_clock;
    QTimer m_wake;
};

} // namespace vellinor::registry
