// Built into every test program. ctest hands each test a settings folder of its own; a test
// started by hand (./tests/tester/tst_hxusendtools, a debugger) would otherwise read and write the
// user's own hive, and what one test left there (a chosen language, a last port) would change what
// the next one sees. So without that folder from outside, the test takes the same one ctest gives
// it, before anything can open a settings store.
#include <QByteArray>
#include <QtGlobal>

namespace {

struct TTestHome
{
    TTestHome()
    {
        if (qEnvironmentVariableIsSet("SERTAVO_CONFIG_DIR"))
            return;
        qputenv("SERTAVO_CONFIG_DIR", QByteArray(SERTAVO_TEST_HOME "/config"));
        qputenv("XDG_CONFIG_HOME", QByteArray(SERTAVO_TEST_HOME "/config"));
        qputenv("XDG_DATA_HOME", QByteArray(SERTAVO_TEST_HOME "/data"));
    }
};

const TTestHome TestHome;

} // namespace
