#pragma once
// main() for the tests that run the window's acquisition task. The task prints every point of
// every scan to standard output; the test report goes to the original standard output, and the
// points to /dev/null, so a run stays readable. The program asks for "Microsoft YaHei", which
// Linux machines lack; the substitution renders Chinese labels through the installed CJK font.

#include <QApplication>
#include <QFont>
#include <QTest>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#define SCANVALE_ACQUISITION_TEST_MAIN(TestClass)                                     \
  int main(int argc, char **argv) {                                                  \
    QApplication app(argc, argv);                                                     \
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"),                      \
                              QStringLiteral("WenQuanYi Micro Hei"));                 \
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));              \
    std::fflush(stdout);                                                              \
    const int report = dup(STDOUT_FILENO);                                            \
    if (report < 0 || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;    \
    std::vector<char *> args(argv, argv + argc);                                      \
    std::string output = "-o";                                                        \
    std::string target = "/dev/fd/" + std::to_string(report) + ",txt";               \
    args.push_back(&output[0]);                                                       \
    args.push_back(&target[0]);                                                       \
    TestClass test;                                                                   \
    return QTest::qExec(&test, int(args.size()), args.data());                        \
  }
