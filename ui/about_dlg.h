#pragma once

#include <QDialog>
#include <QString>

namespace kv5 {

class CCJHyperLink;
class ConfigStore;

// The about box: the product, its version, and the maker's web and mail addresses (settings,
// so that a dealer can put its own there). The links are named "webAddress", "mailAddress1"
// and "mailAddress2", the version line "version".
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const ConfigStore& store, QWidget* owner = nullptr);

    // "Версія: " and the program's version as four comma-separated numbers, missing parts
    // 0; nothing after the words for a program without a version.
    static QString VersionLine(const QString& version);

private:
    void Build(const ConfigStore& store);
    CCJHyperLink* AddLink(const QString& name, const QString& address, bool mail);
};

}  // namespace kv5
