/*
 * Runs the relay on standard input and standard output.
 */
#include "RelayProgram.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return runRelay(0, 1);
}
