// Writes seed pages for the fuzzers from the local storefront's page builders:
//   fuzz_make_seeds DIR
// Each file is one main result page or suggestion page, small (no filler markup).
#include <cstdio>
#include <fstream>
#include <string>

#include "storefront/storefront_pages.h"

int main(int argc, char** argv)
{
    using namespace vellinor::storefront;
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Catalog catalog;
    struct Seed {
        const char* file;
        std::string page;
    };
    const Seed seeds[] = {
        {"main_taken_usd.html", mainResultPage(catalog, "fastcars", Currency::USD)},
        {"main_free_eur.html", mainResultPage(catalog, "fastcars2009", Currency::EUR)},
        {"main_short_gbp.html", mainResultPage(catalog, "abc", Currency::GBP)},
        {"main_premium_aud.html", mainResultPage(catalog, "fast-cars", Currency::AUD)},
        {"main_invalid.html", mainResultPage(catalog, "", Currency::USD)},
        {"suggestion_cad.html", suggestionPage(catalog, "fastcars", Currency::CAD)},
        {"suggestion_gbp.html", suggestionPage(catalog, "vellinor", Currency::GBP)},
        {"suggestion_invalid.html", suggestionPage(catalog, "", Currency::USD)},
    };
    for (const Seed& seed : seeds) {
        std::ofstream out(dir + "/" + seed.file, std::ios::binary);
        out << seed.page;
        if (!out) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), seed.file);
            return 1;
        }
    }
    return 0;
}
