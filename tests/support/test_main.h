#pragma once

// One executable per area runs several test classes:
//   QUENLI_TEST_MAIN(QCoreApplication, TestUtcTime, TestJsonRow)
// Each class runs in order; the exit code is non-zero when any failed.

#include <QTest>

namespace quenli::testing {

template <class Test> int runTestClass(int argc, char **argv)
{
    Test test;
    return QTest::qExec(&test, argc, argv);
}

template <class... Tests> int runTestClasses(int argc, char **argv)
{
    int status = 0;
    ((status |= runTestClass<Tests>(argc, argv)), ...);
    return status;
}

} // namespace quenli::testing

#define QUENLI_TEST_MAIN(AppType, ...)                                                                                 \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        AppType app(argc, argv);                                                                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        return ::quenli::testing::runTestClasses<__VA_ARGS__>(argc, argv);                                             \
    }
