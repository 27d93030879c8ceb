#pragma once

class QIcon;

namespace kv5::tester {

class CTesterDlg;

// Opens the manager's copy of the tester: a window of its own, deleted when it closes. It
// blocks neither the manager nor its other windows: it returns at once, its calls reach the
// manager's transport from a worker thread like those of any other client, and the windows
// those calls make the ports open stay answerable.
CTesterDlg* OpenManagerTester(const QIcon& managerIcon);

}  // namespace kv5::tester
