// kv5-screenshots: pictures of every window of the manager for the README, drawn on the
// offscreen platform from two simulated registers, so that they can be made again on any
// machine without a desktop.
//
//   kv5-screenshots OUTDIR [--sim PATH-to-korvel-sim]

#include <QApplication>
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "screenshot_scene.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Options {
    QString folder;
    std::string simPath = KORVEL_SIM_PATH;
};

void Usage(FILE* to) {
    std::fputs("Usage: kv5-screenshots OUTDIR [--sim PATH-to-korvel-sim]\n", to);
}

std::optional<Options> Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sim" && i + 1 < argc) {
            options.simPath = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && options.folder.isEmpty()) {
            options.folder = QString::fromLocal8Bit(argv[i]);
        } else {
            return std::nullopt;
        }
    }
    if (options.folder.isEmpty()) {
        return std::nullopt;
    }
    return options;
}

// The offscreen platform says, for every window shown, that it cannot raise it or grab the
// keyboard, and Qt that the runtime folder is unset: true, and of no matter for pictures.
// Everything else is passed on.
QtMessageHandler passOn = nullptr;

void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support")) ||
        text.contains(QLatin1String("XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (passOn != nullptr) {
        passOn(type, context, text);
    }
}

// The same pixels on every machine: no desktop, no scaling, the fonts of one package
// (fonts-dejavu-core), one widget style.
void PrepareApplication() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QCoreApplication::setApplicationName(QStringLiteral("KV5ManagerPlus"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV5_VERSION));
    // The main window is hidden while the engines' windows come and go, as in the manager.
    QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = Parse(argc, argv);
    if (!options) {
        Usage(stderr);
        return kExitUsage;
    }
    passOn = qInstallMessageHandler(QuietOffscreenNotes);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::unsetenv("QT_SCREEN_SCALE_FACTORS");
    ::unsetenv("QT_FONT_DPI");
    QApplication app(argc, argv);
    PrepareApplication();
    try {
        QStringList written;
        {
            kv5::shots::ScreenshotScene scene(options->folder, options->simPath);
            scene.ShootAll();
            written = scene.Written();
        }
        for (const QString& path : written) {
            std::printf("%s\n", path.toLocal8Bit().constData());
        }
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kv5-screenshots: %s\n", failure.what());
        return kExitFailed;
    }
}
