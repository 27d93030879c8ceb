#include "manager_tester.h"

#include <QIcon>

#include <memory>

#include "client_device.h"
#include "tester_dlg.h"

namespace kv5::tester {

CTesterDlg* OpenManagerTester(const QIcon& managerIcon) {
    client::ConnectOptions options;
    // This process is the manager: nothing to start when it does not answer.
    options.startManager = false;
    auto* dialog = new CTesterDlg(Flavour::ManagerCopy, TesterSettings::FromEnvironment(),
                                  std::make_unique<ClientDeviceFactory>(options), managerIcon);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    return dialog;
}

}  // namespace kv5::tester
