// The name patterns on any text: a pattern that parses makes no more names than its
// count (exactly its count when that is small), each name it makes matches it, and a
// pattern that does not parse names a fault inside it (or just past its end).
#include "fuzz_support.h"
#include "names/name_generator.h"
#include "names/pattern.h"

using namespace vellinor::names;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = vellinor::fuzz::asText(data, size);
    // Word files are read from the disk: not this target's business.
    if (size > 96 || text.find("file:") != std::string_view::npos)
        return 0;
    PatternError error;
    const std::optional<Pattern> pattern = Pattern::parse(text, &error);
    if (!pattern) {
        VELLINOR_FUZZ_CHECK(error.column >= 1 && error.column <= size + 1);
        VELLINOR_FUZZ_CHECK(!error.reason.empty());
        return 0;
    }
    const NameCount count = pattern->count();
    const PatternMatcher matcher(*pattern);
    NameGenerator generator(*pattern);
    std::string_view name;
    std::uint64_t made = 0;
    constexpr std::uint64_t kMade = 300;
    while (made < kMade && generator.next(name)) {
        ++made;
        if (name.size() <= 128)
            VELLINOR_FUZZ_CHECK(matcher.matches(name));
    }
    VELLINOR_FUZZ_CHECK(count.overflow || made <= count.value);
    if (!count.overflow && count.value < kMade)
        VELLINOR_FUZZ_CHECK(made == count.value && !generator.next(name));
    return 0;
}
