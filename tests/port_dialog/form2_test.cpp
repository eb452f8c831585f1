#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "link/module1.h"
#include "platform/line/line_port.h"
#include "platform/net/network_serial_port.h"
#include "port_dialog/form2.h"
#include "testing/fake_device_catalog.h"
#include "testing/fake_serial_port.h"
#include "testing/memory_settings_store.h"
#include "tests/support/pty_pair.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/temp_config.h"

namespace zelt {
namespace {

FakeSerialPort makePort(FakeSerialPort*, SettingsStore&) { return {}; }
LinePort makePort(LinePort*, SettingsStore& portMap) {
    return LinePort(portMap, [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
}

// The dialog on a port of that kind: PortDialog's is a fake one.
template <typename Port>
struct PortDialogOn : ::testing::Test {
    Module1 module;
    MemorySettingsStore store;
    Port port = makePort(static_cast<Port*>(nullptr), store);
    FakeDeviceCatalog devices;
    std::map<std::string, std::string> environment;
    std::vector<QString> retries;
    int mainShown = 0;
    Form2* dialog = nullptr;

    void load() {
        Form2::Services s{module,
                          port,
                          store,
                          [this](int n) {
                              const std::string mapped = store.get("Ports", "COM" + std::to_string(n));
                              return mapped.empty() ? "/dev/ttyUSB" + std::to_string(n - 1) : mapped;
                          },
                          [this] { ++mainShown; },
                          [this](QWidget*, const QString& reason) { retries.push_back(reason); },
                          &devices,
                          [this](const std::string& name) -> std::optional<std::string> {
                              auto it = environment.find(name);
                              if (it == environment.end()) return std::nullopt;
                              return it->second;
                          }};
        dialog = new Form2(std::move(s));
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);  // the test inspects it after closing
        dialog->Form_Load();
        dialog->show();
    }
    void TearDown() override { delete dialog; }

    // Typed addresses go to COM2; nothing of a refused one is given, and OK stores nothing of it.
    void expectRefused(const std::string& text, const char* reason) {
        give(text);
        EXPECT_TRUE(note().startsWith("Not used: ")) << text << ": " << note().toStdString();
        EXPECT_TRUE(note().contains(reason)) << text << ": " << note().toStdString();
        EXPECT_EQ(dialog->givenDevice(2), "") << text;
    }

    QRadioButton* option(const char* name) { return dialog->findChild<QRadioButton*>(name); }
    QRadioButton* com(int n) { return option(("Option" + std::to_string(n + 2)).c_str()); }
    QLineEdit* other() { return dialog->findChild<QLineEdit*>("Text1"); }
    void click(const char* name) { QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton); }
    void ok() { click("Command1"); }
    void cancel() { click("Command2"); }
    void typeOther(const QString& text) {
        other()->selectAll();
        QTest::keyClicks(other(), text);
    }
    // The device area.
    QListWidget* list() { return dialog->findChild<QListWidget*>("DeviceList"); }
    QLineEdit* typed() { return dialog->findChild<QLineEdit*>("DeviceText"); }
    QPushButton* use() { return dialog->findChild<QPushButton*>("UseDevice"); }
    QString note() { return dialog->findChild<QLabel*>("DeviceNote")->text(); }
    void give(const std::string& text) {
        typed()->setText(QString::fromStdString(text));
        QTest::mouseClick(use(), Qt::LeftButton);
    }
    int checkedPorts() {
        int n = 0;
        for (int i = 1; i <= 5; ++i) n += com(i)->isChecked();
        return n;
    }
};

using PortDialog = PortDialogOn<FakeSerialPort>;

TEST_F(PortDialog, FirstRunLoadsWith19200NoPortAndTheOtherBoxReady) {
    load();
    EXPECT_EQ(dialog->windowTitle(), "  COM PORT");
    EXPECT_EQ(checkedPorts(), 0);
    EXPECT_TRUE(option("Option2")->isChecked());
    EXPECT_FALSE(option("Option1")->isChecked());
    EXPECT_EQ(module.BaudCode, 192);
    EXPECT_EQ(port.settings(), LineSettings{19200});
    EXPECT_EQ(other()->text(), "0");
    EXPECT_EQ(other()->selectedText(), "0");
    EXPECT_EQ(dialog->focusWidget(), other());
    EXPECT_EQ(com(3)->toolTip(), "/dev/ttyUSB2 - no such device is present now");
    // OK without a choice: the message, nothing stored, port closed, dialog stays.
    ok();
    ASSERT_EQ(retries.size(), 1u);
    EXPECT_TRUE(store.writes.empty());
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(PortDialog, LoadSelectsTheCurrentPortAndSpeed) {
    module.ComPortNumber = 4;
    module.BaudCode = 96;
    load();
    EXPECT_TRUE(com(4)->isChecked());
    EXPECT_EQ(checkedPorts(), 1);
    EXPECT_TRUE(option("Option1")->isChecked());
    EXPECT_EQ(port.settings(), LineSettings{9600});
    EXPECT_EQ(module.ComPortNumber, 4);
    EXPECT_EQ(module.BaudCode, 96);
}

TEST_F(PortDialog, TabEntersEachGroupAtItsSelectedOptionAndArrowsMoveWithin) {
    module.ComPortNumber = 3;
    module.BaudCode = 192;
    load();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    other()->setFocus();
    auto tab = [](Qt::Key key = Qt::Key_Tab) { QTest::keyClick(QApplication::focusWidget(), key); };
    tab();
    EXPECT_EQ(QApplication::focusWidget(), option("Option2"));
    tab();
    EXPECT_EQ(QApplication::focusWidget(), com(3));
    tab();
    EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QPushButton*>("Command1"));
    tab(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), com(3));
    tab(Qt::Key_Down);  // moves and chooses
    EXPECT_TRUE(com(4)->isChecked());
    EXPECT_EQ(module.ComPortNumber, 4);
    tab();
    tab(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), com(4));
    tab(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), option("Option2"));
}

TEST_F(PortDialog, APortOutsideTheOptionsOpensThroughOkAsItIs) {
    module.ComPortNumber = 7;
    load();
    EXPECT_EQ(checkedPorts(), 0);
    EXPECT_EQ(other()->text(), "0");
    ok();
    EXPECT_TRUE(retries.empty());
    EXPECT_EQ(port.openedPorts, std::vector<int16_t>{7});
    EXPECT_EQ(store.get("StartUP", "ComPort"), "7");
    EXPECT_EQ(store.get("StartUP", "BaudRate"), "192");
}

TEST_F(PortDialog, TheOtherBoxTakesOnly1To15) {
    load();
    module.ComPortNumber = 5;
    struct Case {
        const char* text;
        bool typed;  // typed key by key, or set in one change
        const char* box;
        int16_t port;
    };
    const Case cases[] = {
        {"12", true, "12", 12}, {"0", true, "0", 12},    {"120", false, "0", 12},
        {"16", true, "0", 1},  // "1" counts on the way
        {"7", true, "7", 7},    {"255", false, "0", 7},  {"999", false, "0", 7},
        {"15", true, "15", 15}, {"abc", true, "15", 15},  // letters are refused
    };
    for (const Case& c : cases) {
        if (c.typed)
            typeOther(c.text);
        else
            other()->setText(c.text);
        EXPECT_EQ(other()->text(), c.box) << c.text;
        EXPECT_EQ(module.ComPortNumber, c.port) << c.text;
    }
    other()->selectAll();
    other()->insert("0012");  // a paste is cut to three digits
    EXPECT_EQ(other()->text(), "001");
    EXPECT_EQ(module.ComPortNumber, 1);
    other()->selectAll();
    other()->insert("012");
    EXPECT_EQ(other()->text(), "012");
    EXPECT_EQ(module.ComPortNumber, 12);
}

TEST_F(PortDialog, TheLastChoiceByOptionOrBoxIsInForce) {
    load();
    typeOther("7");
    EXPECT_EQ(module.ComPortNumber, 7);
    com(3)->click();
    EXPECT_EQ(module.ComPortNumber, 3);
    EXPECT_EQ(other()->text(), "7");
    typeOther("9");
    EXPECT_EQ(module.ComPortNumber, 9);
    EXPECT_TRUE(com(3)->isChecked());
    // An emptied box leaves the port and the box alone while the operator types.
    other()->selectAll();
    QTest::keyClick(other(), Qt::Key_Backspace);
    EXPECT_EQ(other()->text(), "");
    EXPECT_EQ(module.ComPortNumber, 9);
    // The option still shown as selected, clicked again, is chosen again.
    QTest::mouseClick(com(3), Qt::LeftButton);
    EXPECT_EQ(module.ComPortNumber, 3);
}

TEST_F(PortDialog, OkOpensStoresClosesAndShowsTheMainWindow) {
    load();
    com(2)->click();
    option("Option1")->click();
    ok();
    EXPECT_TRUE(retries.empty());
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.openedPorts, std::vector<int16_t>{2});
    EXPECT_EQ(port.openedSettings, std::vector<LineSettings>{LineSettings{9600}});
    EXPECT_EQ(store.get("StartUP", "ComPort"), "2");
    EXPECT_EQ(store.get("StartUP", "BaudRate"), "96");
    EXPECT_EQ(store.writes, (std::vector<std::string>{"ZELT/StartUP/ComPort", "ZELT/StartUP/BaudRate"}));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(mainShown, 1);
}

TEST_F(PortDialog, AFailedOpenStoresNothingAndLetsTheOperatorChooseAgain) {
    load();
    port.failingPorts = {2};
    port.failureText = "/dev/ttyS1: no such device";
    com(2)->click();
    ok();
    ASSERT_EQ(retries.size(), 1u);
    EXPECT_EQ(retries[0], "/dev/ttyS1: no such device");
    EXPECT_TRUE(store.writes.empty());
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(mainShown, 0);
    com(3)->click();
    ok();
    EXPECT_EQ(retries.size(), 1u);
    EXPECT_EQ(store.get("StartUP", "ComPort"), "3");
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(PortDialog, AChoiceThatCannotBeStoredIsReportedAndTheOkCanBeRepeated) {
    load();
    com(1)->click();
    store.failWrites = true;
    ok();
    ASSERT_EQ(retries.size(), 1u);
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(dialog->isVisible());
    store.failWrites = false;
    ok();
    EXPECT_EQ(retries.size(), 1u);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(store.get("StartUP", "ComPort"), "1");
}

TEST_F(PortDialog, CancelReturnsToThePreviousPortWithoutStoring) {
    module.ComPortNumber = module.PreviousComPortNumber = 4;
    module.BaudCode = module.PreviousBaudCode = 96;
    load();
    com(2)->click();
    option("Option2")->click();
    cancel();
    EXPECT_TRUE(retries.empty());
    EXPECT_EQ(module.ComPortNumber, 4);
    EXPECT_EQ(module.BaudCode, 96);
    EXPECT_EQ(port.openedPorts, std::vector<int16_t>{4});
    EXPECT_EQ(port.openedSettings, std::vector<LineSettings>{LineSettings{9600}});
    EXPECT_TRUE(store.writes.empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(mainShown, 1);
}

TEST_F(PortDialog, CancelWhosePreviousPortFailsKeepsThePreviousChoiceShown) {
    module.ComPortNumber = module.PreviousComPortNumber = 4;
    module.BaudCode = module.PreviousBaudCode = 96;
    load();
    option("Option2")->click();
    port.failOpen = true;
    cancel();
    EXPECT_EQ(retries.size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(module.ComPortNumber, 4);
    EXPECT_EQ(module.BaudCode, 96);
    EXPECT_TRUE(option("Option1")->isChecked());
    EXPECT_FALSE(port.isOpen());
}

TEST_F(PortDialog, CancelWithoutAPreviousPortAsksForAChoice) {
    load();
    com(2)->click();
    cancel();
    EXPECT_EQ(retries.size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(module.ComPortNumber, 0);
    EXPECT_TRUE(com(2)->isChecked());  // the options still show the old choice
    ok();
    EXPECT_EQ(retries.size(), 2u);
    EXPECT_EQ(port.openAttempts, 0);
}

TEST_F(PortDialog, CancelWithoutAPreviousPortClosesAnOpenPortAndTheDialog) {
    load();
    port.setCommPort(1);
    ASSERT_TRUE(port.open());
    cancel();
    EXPECT_EQ(retries.size(), 1u);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(mainShown, 0);
}

TEST_F(PortDialog, EnterAndEscapeDoNothingByThemselves) {
    load();
    com(2)->click();
    for (auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(dialog, key);
        QTest::keyClick(other(), key);
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(port.openAttempts, 0);
    EXPECT_TRUE(retries.empty());
}

const SerialDevice kAdapter{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0",
                            "/dev/ttyUSB0",
                            "FT232R USB UART",
                            "FTDI",
                            "A1B2C3",
                            "0403:6001"};

TEST_F(PortDialog, AListedAdapterGivenToAPortIsOpenedAndKeptUnderItsStableName) {
    devices.list = {kAdapter};
    load();
    ASSERT_EQ(list()->count(), 1);
    EXPECT_TRUE(list()->item(0)->text().contains("FT232R USB UART"));
    EXPECT_TRUE(devices.watching);  // the list follows plugging while the dialog shows
    com(3)->click();
    EXPECT_EQ(use()->text(), "Use for COM3");
    list()->setCurrentRow(0);
    EXPECT_EQ(typed()->text().toStdString(), kAdapter.stableName);
    QTest::mouseClick(use(), Qt::LeftButton);
    EXPECT_EQ(dialog->givenDevice(3), kAdapter.stableName);
    EXPECT_EQ(com(3)->toolTip().toStdString(), kAdapter.stableName + " - FT232R USB UART");
    EXPECT_TRUE(note().contains("COM3 will open")) << note().toStdString();
    EXPECT_TRUE(store.writes.empty());  // only OK stores
    ok();
    EXPECT_TRUE(retries.empty());
    EXPECT_EQ(port.openedTargets, std::vector<std::string>{kAdapter.stableName});
    EXPECT_EQ(store.get("Ports", "COM3"), kAdapter.stableName);
    EXPECT_EQ(store.get("StartUP", "ComPort"), "3");
    EXPECT_FALSE(devices.watching);  // closed: nobody watches
}

TEST_F(PortDialog, ATypedLocationOfAListedAdapterIsKeptUnderItsStableNameAndAddressesAsTyped) {
    devices.list = {kAdapter};
    load();
    com(1)->click();
    give("/dev/ttyUSB0");
    EXPECT_EQ(dialog->givenDevice(1), kAdapter.stableName);
    com(2)->click();
    give(" tcp://127.0.0.1:4999 ");
    EXPECT_EQ(dialog->givenDevice(2), "tcp://127.0.0.1:4999");
    EXPECT_EQ(com(2)->toolTip(), "tcp://127.0.0.1:4999 - network line");
    test::PtyPair pty;  // never listed, typed
    com(4)->click();
    give(pty.slavePath());
    EXPECT_EQ(dialog->givenDevice(4), pty.slavePath());
    // Plugged and pulled while the dialog shows: the list and the tooltips follow.
    devices.pull(kAdapter.stableName);
    EXPECT_EQ(list()->item(0)->flags(), Qt::NoItemFlags);  // "None found"
    EXPECT_TRUE(com(1)->toolTip().endsWith("no such device is present now")) << com(1)->toolTip().toStdString();
    devices.plug(kAdapter);
    EXPECT_EQ(com(1)->toolTip().toStdString(), kAdapter.stableName + " - FT232R USB UART");
}

TEST_F(PortDialog, BadDevicesAreRefusedWithTheirReasonAndNothingIsStored) {
    namespace fs = std::filesystem;
    const fs::path scratch = fs::path(test::configDir()) / "dialog";
    fs::create_directories(scratch / "folder");
    std::ofstream(scratch / "file") << "text";
    fs::remove(scratch / "unplugged");
    fs::create_symlink("/dev/ttyZELT-gone", scratch / "unplugged");
    const std::pair<std::string, const char*> cases[] = {
        {"/dev/ttyZELT-missing", "no such device is present now"},
        {(scratch / "folder").string(), "is a folder"},
        {(scratch / "file").string(), "is an ordinary file"},
        {"/dev/null", "is not a serial device"},
        {"/dev/tty USB0", "has a blank"},
        {"/dev/tty\xc3\xa9", "non-ASCII"},
        {(scratch / "unplugged").string(), "which is not there"},
        {"tcp://127.0.0.1", "no port number"},
        {"", "No device given"},
    };
    load();
    com(2)->click();
    for (const auto& [text, reason] : cases) {
        give(text);
        EXPECT_TRUE(note().startsWith("Not used: ")) << text << ": " << note().toStdString();
        EXPECT_TRUE(note().contains(reason)) << text << ": " << note().toStdString();
        EXPECT_EQ(dialog->givenDevice(2), "") << text;
    }
    EXPECT_EQ(com(2)->toolTip(), "/dev/ttyUSB1 - no such device is present now");
    ok();  // the port's own mapping; nothing of the refused ones
    EXPECT_EQ(port.openedTargets, std::vector<std::string>{""});
    EXPECT_FALSE(store.has("Ports", "COM2"));
}

TEST_F(PortDialog, BadAddressesAreRefusedWithTheirReasonAndNothingIsStored) {
    const std::pair<std::string, const char*> cases[] = {
        {"tcp://127.0.0.1", "no port number"},
        {"rfc2217://127.0.0.1:", "no port number"},
        {"tcp://127.0.0.1:0", "port 0 cannot be connected to"},
        {"tcp://127.0.0.1:65536", "is above 65535"},
        {"rfc2217://127.0.0.1:4001x", "is not a number"},
        {"tcp://127.0.0.1: 4001", "has no blanks"},
        {"tcp:// 127.0.0.1:4001", "has no blanks"},
        {"   ", "No device given"},
        {"telnet://127.0.0.1:4001", "unknown scheme \"telnet\""},
        {"udp://127.0.0.1:4001", "unknown scheme \"udp\""},
        {"tcp://admin:secret@127.0.0.1:4001", "user name or password"},
        {"tcp://admin@127.0.0.1:4001", "user name or password"},
        {"127.0.0.1:4001", "needs its scheme"},
        {"tcp://::1:4001", "goes in brackets"},
    };
    load();
    com(2)->click();
    for (const auto& [text, reason] : cases) expectRefused(text, reason);
    EXPECT_EQ(com(2)->toolTip(), "/dev/ttyUSB1 - no such device is present now");
    ok();
    EXPECT_EQ(port.openedTargets, std::vector<std::string>{""});
    EXPECT_FALSE(store.has("Ports", "COM2"));
}

// A name that does not resolve is only found when connecting: the reason comes in "Retry Comport".
// The name lookup is not run here (no test asks a name server); the port fails as a network line
// fails when its lookup reports HostNotFoundError.
TEST_F(PortDialog, AHostThatDoesNotResolveIsReportedAtOkAndNothingIsStored) {
    const std::string typed = "tcp://Projector-Room4.example:4001";
    load();
    com(2)->click();
    give(typed);
    EXPECT_EQ(dialog->givenDevice(2), typed);
    port.failOpen = true;
    port.failureText =
        describeConnectFailure(parseLineTarget(typed).network, QAbstractSocket::HostNotFoundError, "Host not found");
    ok();
    ASSERT_EQ(retries.size(), 1u);
    EXPECT_TRUE(retries[0].startsWith(QString::fromStdString(typed + ": host not found"))) << retries[0].toStdString();
    EXPECT_EQ(port.target, typed);
    EXPECT_TRUE(store.writes.empty());
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(dialog->isVisible());
}

// On the program's real line: the tooltip and "Retry Comport" name the address as it was typed
// (scheme in any case, a port with leading zeros), here one where nothing listens on 127.0.0.1.
using PortDialogOnLine = PortDialogOn<LinePort>;

TEST_F(PortDialogOnLine, TheTooltipAndRetryComportShowTheAddressAsTyped) {
    const std::string unused = std::to_string(test::freeLoopbackPort());
    load();
    com(2)->click();
    for (const std::string& typed : {"TCP://127.0.0.1:" + unused, "Rfc2217://127.0.0.1:0" + unused}) {
        give(" " + typed + " ");
        EXPECT_EQ(dialog->givenDevice(2), typed);
        EXPECT_EQ(com(2)->toolTip().toStdString(), typed + " - network line");
        retries.clear();
        ok();
        ASSERT_EQ(retries.size(), 1u) << typed;
        EXPECT_TRUE(retries[0].startsWith(QString::fromStdString(typed + ": connection refused")))
            << retries[0].toStdString();
        EXPECT_TRUE(store.writes.empty());
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_F(PortDialog, APortSetByTheEnvironmentShowsThatTheVariableWins) {
    environment["ZELT_COM3"] = "/dev/pts/42";
    load();
    EXPECT_EQ(com(3)->toolTip(), "/dev/pts/42 - no such device is present now (set by ZELT_COM3)");
    com(3)->click();
    EXPECT_FALSE(use()->isEnabled());
    EXPECT_TRUE(note().contains("ZELT_COM3 is set")) << note().toStdString();
    typed()->setText("/dev/null");
    QTest::keyClick(typed(), Qt::Key_Return);  // Enter in the box means "Use"
    EXPECT_EQ(dialog->givenDevice(3), "");
    com(2)->click();
    EXPECT_TRUE(use()->isEnabled());
    typeOther("0");
    EXPECT_EQ(module.ComPortNumber, 2);
}

TEST_F(PortDialog, TheServicesProjectorsAreListedAndOneGivenToAPortIsKeptByItsName) {
    // The service's folder with the socket of its projector "hall", as zeltd makes it.
    const std::string folder = test::configDir() + "/service-run";
    std::filesystem::create_directories(folder);
    ::setenv("ZELT_SERVICE_DIR", folder.c_str(), 1);
    QLocalServer hall;
    ASSERT_TRUE(hall.listen(QString::fromStdString(folder + "/hall.sock")));
    std::ofstream(folder + "/notes.sock.txt") << "not a socket";
    load();
    ::unsetenv("ZELT_SERVICE_DIR");
    ASSERT_EQ(list()->count(), 1);
    EXPECT_TRUE(list()->item(0)->text().contains("zelt://hall")) << list()->item(0)->text().toStdString();
    com(3)->click();
    list()->setCurrentRow(0);
    EXPECT_EQ(typed()->text(), "zelt://hall");
    QTest::mouseClick(use(), Qt::LeftButton);
    EXPECT_EQ(dialog->givenDevice(3), "zelt://hall");
    for (const auto& [text, reason] : {std::pair<std::string, const char*>{"zelt://", "name is empty"},
                                       {"zelt://main_hall", "only letters, digits and '-'"}})
        expectRefused(text, reason);
    com(3)->click();
    ok();
    EXPECT_EQ(port.openedTargets, std::vector<std::string>{"zelt://hall"});
    EXPECT_EQ(store.get("Ports", "COM3"), "zelt://hall");
}

}  // namespace
}  // namespace zelt
