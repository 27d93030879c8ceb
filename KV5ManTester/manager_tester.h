#pragma once

class QIcon;

namespace kv5::tester {

class CTesterDlg;

// Opens the manager's copy of the tester: a window of its own, deleted when it closes. It
// is modal to the person but never to the manager: it returns at once, and its calls reach
// the manager's transport from a worker thread like those of any other client.
CTesterDlg* OpenManagerTester(const QIcon& managerIcon);

}  // namespace kv5::tester
