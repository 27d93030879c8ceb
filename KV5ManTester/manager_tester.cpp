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
    // Without modality: the tester's own calls may make the ports ask the person (the connect
    // dialog, a Retry question), and those windows must stay answerable.
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

}  // namespace kv5::tester
