// The reading pipeline: inflate, cut, scan in parallel, take in order.
#include "zone/zone_import.h"

#include "zone/label_flow.h"
#include "zone/name_runs.h"
#include "zone/zone_input.h"
#include "zone/zone_scanner.h"

#include <sched.h>

#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vellinor::zone {

namespace {

constexpr std::size_t kChunkBytes = 4u << 20;
constexpr std::size_t kChunksInFlight = 10;
// How far back from a chunk's end a cut before a line with an owner is looked for.
constexpr std::size_t kCutSearch = 64 * 1024;

struct Chunk {
    std::size_t seq = 0;
    std::string text;
    bool startsMidLine = false;
    bool last = false;
    bool scanned = false;
    bool dependent = true;
    ScanOutput out;
    std::unique_ptr<ZoneScanner> scanner;
};

// Where to cut: after a newline that a line with an owner follows, else after the last
// newline; npos when the text has none.
std::size_t cutPoint(const std::string& text)
{
    const std::size_t last = text.rfind('\n');
    if (last == std::string::npos)
        return last;
    const std::size_t floor = text.size() > kCutSearch ? text.size() - kCutSearch : 0;
    for (std::size_t at = last; at != std::string::npos && at >= floor && at > 0;) {
        if (at + 1 < text.size()) {
            const char next = text[at + 1];
            if (next != ' ' && next != '\t' && next != ';' && next != '\n' && next != ')' &&
                next != '\r')
                return at + 1;
        }
        at = text.rfind('\n', at - 1);
    }
    return last + 1;
}

class Pipeline {
public:
    Pipeline(ZoneInput& input, unsigned workers)
        : m_input(input)
    {
        m_reader = std::thread([this] { readLoop(); });
        for (unsigned i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { scanLoop(); });
    }

    ~Pipeline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_reader.join();
        for (std::thread& w : m_workers)
            w.join();
    }

    // The chunk of seq, once read (and scanned when a worker could); null after the last,
    // or on an error of the input.
    std::unique_ptr<Chunk> take(std::size_t seq)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            return m_failed || (m_ended && m_made <= seq) ||
                   (!m_done.empty() && readyAt(seq) != m_done.end());
        });
        const auto found = readyAt(seq);
        if (found == m_done.end())
            return nullptr;
        std::unique_ptr<Chunk> chunk = std::move(*found);
        m_done.erase(found);
        --m_inFlight;
        m_changed.notify_all();
        return chunk;
    }

    // A chunk taken and read is given back, its buffers kept for the next.
    void recycle(std::unique_ptr<Chunk> chunk)
    {
        std::lock_guard lock(m_mutex);
        if (m_free.size() < kChunksInFlight)
            m_free.push_back(std::move(chunk));
    }

    bool failed()
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

private:
    std::deque<std::unique_ptr<Chunk>>::iterator readyAt(std::size_t seq)
    {
        for (auto it = m_done.begin(); it != m_done.end(); ++it)
            if ((*it)->seq == seq)
                return it;
        return m_done.end();
    }

    std::unique_ptr<Chunk> reused()
    {
        std::unique_ptr<Chunk> chunk;
        {
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                chunk = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (!chunk) {
            chunk = std::make_unique<Chunk>();
            chunk->out.nsOwners.reserve(kChunkBytes / 2);
            return chunk;
        }
        chunk->text.clear();
        chunk->out.clear();
        chunk->scanned = false;
        chunk->dependent = true;
        chunk->startsMidLine = false;
        chunk->last = false;
        return chunk;
    }

    void readLoop()
    {
        std::string carry;
        bool midLine = false;
        for (std::size_t seq = 0;; ++seq) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_inFlight < kChunksInFlight; });
                if (m_stop)
                    return;
                ++m_inFlight;
            }
            std::unique_ptr<Chunk> chunk = reused();
            chunk->seq = seq;
            chunk->startsMidLine = midLine;
            chunk->text.assign(carry);
            carry.clear();
            const std::size_t filled = fillChunk(*chunk, chunk->text.size());
            if (filled == std::size_t(-1)) {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                m_changed.notify_all();
                return;
            }
            chunk->text.resize(filled);
            const bool end = filled < kChunkBytes;
            std::size_t cut = end ? filled : cutPoint(chunk->text);
            midLine = !end && cut == std::string::npos;
            if (cut == std::string::npos)
                cut = filled;
            carry.assign(chunk->text, cut, std::string::npos);
            chunk->text.resize(cut);
            chunk->last = end;
            publish(std::move(chunk), true);
            if (end) {
                std::lock_guard lock(m_mutex);
                m_ended = true;
                m_made = seq + 1;
                m_changed.notify_all();
                return;
            }
        }
    }

    // Fills the chunk from filled on; the bytes now in it, or -1 on an error.
    std::size_t fillChunk(Chunk& chunk, std::size_t filled)
    {
        chunk.text.resize(std::max(kChunkBytes, filled));
        while (filled < kChunkBytes) {
            const long got = m_input.read(chunk.text.data() + filled, kChunkBytes - filled);
            if (got < 0)
                return std::size_t(-1);
            if (got == 0)
                break;
            filled += std::size_t(got);
        }
        return filled;
    }

    void publish(std::unique_ptr<Chunk> chunk, bool toScan)
    {
        std::lock_guard lock(m_mutex);
        (toScan ? m_toScan : m_done).push_back(std::move(chunk));
        m_changed.notify_all();
    }

    void scanLoop()
    {
        for (;;) {
            std::unique_ptr<Chunk> chunk;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || !m_toScan.empty(); });
                if (m_stop)
                    return;
                chunk = std::move(m_toScan.front());
                m_toScan.pop_front();
            }
            if (chunk->seq > 0 && !chunk->startsMidLine) {
                if (chunk->scanner)
                    *chunk->scanner = ZoneScanner();
                else
                    chunk->scanner = std::make_unique<ZoneScanner>();
                chunk->scanner->setGuessing(true);
                chunk->scanner->feed(chunk->text, chunk->out);
                chunk->dependent = chunk->scanner->dependent() || !chunk->scanner->clean();
                chunk->scanned = true;
            }
            publish(std::move(chunk), false);
        }
    }

    ZoneInput& m_input;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Chunk>> m_toScan;
    std::deque<std::unique_ptr<Chunk>> m_done;
    std::vector<std::unique_ptr<Chunk>> m_free;
    std::size_t m_inFlight = 0;
    std::size_t m_made = 0;
    bool m_ended = false;
    bool m_failed = false;
    bool m_stop = false;
    std::thread m_reader;
    std::vector<std::thread> m_workers;
};

// Takes the scanned chunks in order and keeps the labels directly under the origin.
class Taker {
public:
    Taker(LabelFlow& flow, ReadOutcome& outcome, WireName origin, bool originKnown)
        : m_flow(flow)
        , m_outcome(outcome)
        , m_origin(std::move(origin))
        , m_originKnown(originKnown)
    {
    }

    // False when the origin is still not known after the first chunk, or runs failed.
    bool take(const ScanOutput& out, std::string* error)
    {
        m_outcome.skipped += out.skippedRecords;
        m_outcome.includes += out.includes;
        m_outcome.nsRecords += out.nsRecords;
        if (out.sawSoa && !m_sawSoa) {
            m_sawSoa = true;
            m_outcome.info.serial = out.soaSerial;
            if (!m_originKnown) {
                m_origin = out.soaOwner;
                m_originKnown = true;
            }
        }
        if (!m_originKnown) {
            if (out.nsRecords == 0)
                return true;
            *error = "has no SOA record before its first NS record, so its zone is not known; "
                     "name it with --zone.";
            return false;
        }
        const std::string& owners = out.nsOwners;
        for (std::size_t at = 0; at < owners.size();) {
            const std::size_t size = static_cast<unsigned char>(owners[at]);
            const std::string_view wire(owners.data() + at + 1, size);
            at += size + 1;
            const std::size_t label = wire.empty() ? 0 : static_cast<unsigned char>(wire[0]);
            if (wire.size() != label + 1 + m_origin.size() || wire.substr(label + 1) != m_origin) {
                ++m_outcome.elsewhere;
                continue;
            }
            if (!m_flow.add(wire.substr(1, label))) {
                *error = m_flow.error();
                return false;
            }
        }
        return true;
    }
    const WireName& origin() const { return m_origin; }
    bool originKnown() const { return m_originKnown; }

private:
    LabelFlow& m_flow;
    ReadOutcome& m_outcome;
    WireName m_origin;
    bool m_originKnown;
    bool m_sawSoa = false;
};

std::string utcDate(std::int64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

bool takeAll(Pipeline& pipeline, ZoneInput& input, Taker& taker, ReadOutcome& outcome,
             std::string* error)
{
    ZoneScanner sequential(taker.origin(), taker.originKnown());
    ScanOutput out;
    for (std::size_t seq = 0;; ++seq) {
        std::unique_ptr<Chunk> chunk = pipeline.take(seq);
        if (!chunk) {
            if (pipeline.failed()) {
                *error = input.error();
                return false;
            }
            break;
        }
        const bool guessUsable =
            chunk->scanned && !chunk->dependent && sequential.clean() && !chunk->startsMidLine;
        const ScanOutput* result = &chunk->out;
        ++outcome.chunks;
        outcome.chunksReread += guessUsable ? 0 : 1;
        if (guessUsable) {
            sequential.adopt(*chunk->scanner);
        } else {
            out.clear();
            sequential.feed(chunk->text, out);
            if (chunk->last)
                sequential.finish(out);
            result = &out;
        }
        if (!taker.take(*result, error))
            return false;
        if (chunk->last)
            break;
        pipeline.recycle(std::move(chunk));
    }
    return true;
}

} // namespace

unsigned usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string dateOfSerial(std::uint64_t serial)
{
    if (serial >= 1990010100ull && serial <= 2100123199ull) {
        const unsigned day = unsigned(serial / 100 % 100);
        const unsigned month = unsigned(serial / 10000 % 100);
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
            char text[16];
            std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(serial / 1000000), month,
                          day);
            return text;
        }
    }
    if (serial >= 946684800ull && serial < 4102444800ull)
        return utcDate(std::int64_t(serial));
    return {};
}

namespace {

// One reading of the file into flow; false with the words in error.
bool readOnce(const std::string& file, const ReadSettings& settings, LabelFlow& flow,
              ReadOutcome& outcome, std::string* error)
{
    ZoneInput input;
    if (!input.open(file, error)) {
        outcome.openWhy = input.openWhy();
        outcome.openFault =
            input.openWhy().empty() ? OpenFault::NotRegularFile : OpenFault::Unreadable;
        return false;
    }
    WireName origin;
    const bool originGiven = !settings.zone.empty();
    if (originGiven && settings.zone != "." && !wireOf(settings.zone, origin)) {
        *error = "The zone \"" + settings.zone + "\" is not a domain name.";
        return false;
    }
    Taker taker(flow, outcome, origin, originGiven);
    const unsigned workers =
        settings.threads ? settings.threads : std::clamp(usableProcessors() - 1, 1u, 3u);
    bool ok = false;
    {
        Pipeline pipeline(input, workers);
        ok = takeAll(pipeline, input, taker, outcome, error);
    }
    if (!ok) {
        if (flow.outOfOrder())
            return false;
        if (error->rfind("The zone file", 0) != 0)
            *error = "The zone file " + file + " " + *error;
        return false;
    }
    if (!taker.originKnown()) {
        *error = "The zone file " + file +
                 " has no SOA record, so its zone is not known; name it with --zone.";
        return false;
    }
    outcome.info.zone = taker.origin().empty() ? "." : presentationOf(taker.origin());
    outcome.info.date = settings.date;
    if (outcome.info.date.empty())
        outcome.info.date = dateOfSerial(outcome.info.serial);
    if (outcome.info.date.empty())
        outcome.info.date = utcDate(input.modifiedSeconds());
    return true;
}

} // namespace

bool readZone(const std::string& file, const std::string& workFolder, const ReadSettings& settings,
              const std::function<bool(std::string_view)>& take,
              const std::function<bool()>& restart, ReadOutcome& outcome, std::string* error)
{
    std::uint64_t count = 0;
    const auto counted = [&](std::string_view label) {
        ++count;
        return take(label);
    };
    // In order first: a registry's file is; the first label out of order reads it again.
    for (const bool inOrder : {true, false}) {
        NameRuns runs(workFolder, settings.runBytes);
        LabelFlow flow(counted, inOrder ? nullptr : &runs);
        outcome = {};
        count = 0;
        if (!readOnce(file, settings, flow, outcome, error)) {
            if (inOrder && flow.outOfOrder()) {
                flow.finish();
                if (!restart())
                    return false;
                continue;
            }
            return false;
        }
        if (!flow.finish()) {
            *error = flow.error();
            return false;
        }
        outcome.info.count = count;
        outcome.sorted = inOrder;
        return true;
    }
    return false;
}

} // namespace vellinor::zone
