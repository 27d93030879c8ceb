#pragma once

#include <QUrl>
#include <QWidget>

namespace kv5 {

// Every window that has help carries a topic: 131072 plus the number of its layout. The
// pages of the main window carry their own topics, and the main window takes the topic of
// the page in front.
namespace help {
inline constexpr unsigned kTopicBase = 131072;
inline constexpr unsigned kMainWindow = kTopicBase + 102;
inline constexpr unsigned kStatusWindow = kTopicBase + 134;
inline constexpr unsigned kConnectionsPage = kTopicBase + 135;
inline constexpr unsigned kConnectDialog = kTopicBase + 137;
inline constexpr unsigned kOptionsPage = kTopicBase + 139;
inline constexpr unsigned kPrinterInfoDialog = kTopicBase + 141;
// The connection tester, the program's window and the manager's copy alike (the copy's
// layout number).
inline constexpr unsigned kTester = kTopicBase + 138;

// Gives the window its topic (a property of the widget).
void SetTopic(QWidget* window, unsigned topic);
// The topic of `widget` or of the nearest parent that has one; 0 for none.
unsigned TopicOf(const QWidget* widget);
// Opens the manager's help window at the topic of `from` (the "Допомога" button's window).
void ShowFor(const QWidget* from);
// Opens the manager's help window at `topic` (the contents page for an unknown topic).
void ShowTopic(unsigned topic);
// Makes the help key (F1) of `window` open the help of that window.
void InstallHelpKey(QWidget* window);

// The page of `topic` among the embedded help pages (a qrc: address); the contents page for
// an unknown topic.
QUrl PageFor(unsigned topic);
QUrl ContentsPage();
// The help window while it is open, otherwise null.
QWidget* CurrentWindow();
}  // namespace help

}  // namespace kv5
