#pragma once
// main() for the view tests: the program asks for "Microsoft YaHei", which Linux machines lack;
// the substitution makes Chinese labels render through the installed CJK font.

#include "test_environment.h"

#include <QApplication>
#include <QFont>
#include <QTest>

#define SCANVALE_VIEW_TEST_MAIN(TestClass)                                          \
  int main(int argc, char **argv) {                                                \
    QApplication app(argc, argv);                                                   \
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"),                    \
                              QStringLiteral("WenQuanYi Micro Hei"));               \
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));            \
    TestEnvironment environment;                                                    \
    TestClass test;                                                                 \
    return QTest::qExec(&test, argc, argv);                                         \
  }
