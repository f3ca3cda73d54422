// Writes the window icon as a PNG of a given size, for the desktop entry.
#include "results/pictures.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE OUTPUT.png\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024 ||
        !vellinor::drawWindowIcon(size).save(QString::fromLocal8Bit(argv[2]), "PNG"))
        return 1;
    return 0;
}
