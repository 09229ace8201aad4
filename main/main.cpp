#include "core/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kv::initProcessValues(QDir::homePath());
    std::puts("not built yet");
    return 1;
}
