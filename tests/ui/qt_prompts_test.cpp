// The real prompts, answered by the test through the toolkit's own
// dialogs: filters, modes, the default extension and the message boxes.
#include <filesystem>
#include <functional>
#include <string>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "ui/prompts.h"
#include "ui/ui_test_support.h"

namespace kelvaro::ui {
namespace {

namespace fs = std::filesystem;
using kelvaro::testing::TempDir;
using testing_support::toQ;

// Runs act on the first modal dialog of type T that opens while call runs.
template <typename T, typename Call>
auto whileModal(std::function<void(T&)> act, Call call) {
  // call blocks in the dialog's own event loop, so act can only run from inside that loop: the
  // timer fires there, finds the active modal widget and hands it over. act has to close the
  // dialog, or call does not return.
  QTimer timer;
  timer.setInterval(5);
  bool seen = false;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    // The timer goes on ticking after the first hit, so seen keeps act from running again on a
    // dialog that is slow to close. A modal widget of another type gives null from qobject_cast
    // and is passed over.
    if (dialog == nullptr || seen) return;
    seen = true;
    act(*dialog);
  });
  timer.start();
  auto result = call();
  // Without this, a call that showed no dialog would leave the callers comparing their captured
  // variables at their starting values.
  EXPECT_TRUE(seen);
  return result;
}

TEST(UiQtPrompts, OpenDialogTakesAnyNameWithTheFirstFilterSelected) {
  testing_support::ensureApplication();
  TempDir dir;
  // The file is not created. AnyFile mode lets the dialog accept a name that is not on disk, where
  // ExistingFile would refuse it.
  const QString typed = toQ(kelvaro::testing::u16(dir / "not-there-yet.bmp"));
  QStringList filters;
  QString selected;
  bool openMode = false;
  bool anyFile = false;
  const auto path = whileModal<QFileDialog>(
      [&](QFileDialog& d) {
        filters = d.nameFilters();
        selected = d.selectedNameFilter();
        openMode = d.acceptMode() == QFileDialog::AcceptOpen;
        anyFile = d.fileMode() == QFileDialog::AnyFile;
        d.selectFile(typed);
        // accept is a protected slot of QFileDialog, so it is reached by its name through the
        // meta-object system.
        QMetaObject::invokeMethod(&d, "accept");
      },
      [] { return QtPrompts().openFilePath(nullptr, u"First BMP image of series (*.bmp)|*.bmp|All Files (*.*)|*.*||"); });
  // The two label|pattern pairs of the filter string become two name filters. The pattern *.*
  // comes out as *, which in Qt's wildcards also takes names without a dot.
  EXPECT_EQ(filters, (QStringList{QStringLiteral("First BMP image of series (*.bmp)"), QStringLiteral("All Files (*)")}));
  EXPECT_EQ(selected, QStringLiteral("First BMP image of series (*.bmp)"));
  EXPECT_TRUE(openMode);
  EXPECT_TRUE(anyFile);
  EXPECT_EQ(path, std::optional<std::u16string>(typed.toStdU16String()));
}

TEST(UiQtPrompts, CancelledOpenGivesNothing) {
  testing_support::ensureApplication();
  // The dialog opens and is then turned down, so the empty result comes from the cancel and not
  // from a prompt that did not show; whileModal checks that it did.
  const auto path = whileModal<QFileDialog>([](QFileDialog& d) { d.reject(); },
                                            [] { return QtPrompts().openFilePath(nullptr, u"wav file (*.wav)|*.wav||"); });
  EXPECT_EQ(path, std::nullopt);
}

// One save: the name typed, whether the request asks for an overwrite question, and the file name
// the result must have. A name without an extension gets the default one (clip gives clip.p2v),
// and one with its own keeps it (clip.bin).
struct SaveCase {
  std::string_view name;
  const char* typed;
  bool confirmOverwrite;
  const char* expectedName;
};

TEST(UiQtPrompts, SaveDialogAddsTheDefaultExtensionToABareName) {
  testing_support::ensureApplication();
  const std::array cases = {SaveCase{"bare name", "clip", true, "clip.p2v"},
                            SaveCase{"own extension kept", "clip.bin", true, "clip.bin"},
                            SaveCase{"no confirmation asked for", "other", false, "other.p2v"}};
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that the typed name does not exist yet and no overwrite question
    // comes up to hold the accept.
    TempDir dir;
    bool saveMode = false;
    bool confirms = false;
    QString initial;
    const auto path = whileModal<QFileDialog>(
        [&](QFileDialog& d) {
          saveMode = d.acceptMode() == QFileDialog::AcceptSave;
          // The option is worded as a negative, so confirmation is on when it is not set.
          confirms = !d.testOption(QFileDialog::DontConfirmOverwrite);
          // Read before the folder and the name are changed below. value(0) gives an empty string
          // when nothing is selected, where indexing would fail.
          initial = d.selectedFiles().value(0);
          d.setDirectory(toQ(kelvaro::testing::u16(dir.path())));
          d.selectFile(QString::fromLatin1(c.typed));
          QMetaObject::invokeMethod(&d, "accept");
        },
        [&] {
          return QtPrompts().saveFilePath(nullptr, SaveRequest{u"P2 Video File (*.p2v)|*.p2v|All Files (*.*)|*.*||",
                                                               u"p2v", u"Output", c.confirmOverwrite});
        });
    EXPECT_TRUE(saveMode);
    EXPECT_EQ(confirms, c.confirmOverwrite);
    // "Output" in the name box; the selection already carries the default extension.
    EXPECT_TRUE(initial.endsWith(QStringLiteral("/Output.p2v"))) << initial.toStdString();
    // Fatal, because the next line dereferences path.
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(fs::path(*path), dir / c.expectedName);
  }
}

TEST(UiQtPrompts, MessageBoxHasTheCaptionTheIconAndOneOkButton) {
  testing_support::ensureApplication();
  struct Case {
    std::string_view name;
    MessageIcon icon;
    QMessageBox::Icon expected;
    std::u16string_view detail;
  };
  const std::array cases = {
      Case{"plain", MessageIcon::kNone, QMessageBox::NoIcon, {}},
      Case{"stop", MessageIcon::kStop, QMessageBox::Critical, {}},
      Case{"warning", MessageIcon::kWarning, QMessageBox::Warning, {}},
      Case{"stopWithDetail", MessageIcon::kStop, QMessageBox::Critical, u"Frame 1 is /clips/frame0001.bmp: make it."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString title;
    QString text;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // messageBox returns nothing, but whileModal stores what call returns, so the second lambda
    // gives back a 0 that nobody reads.
    whileModal<QMessageBox>(
        [&](QMessageBox& box) {
          title = box.windowTitle();
          text = box.text();
          detail = box.detailedText();
          icon = box.icon();
          buttons = static_cast<int>(box.buttons().size());
          // The click ends the box's modal loop, so everything the checks need is copied out
          // before it.
          box.button(QMessageBox::Ok)->click();
        },
        [&] {
          QtPrompts().messageBox(nullptr, u"Renamed", u"Video creation complete.", c.icon, false, c.detail);
          return 0;
        });
    EXPECT_EQ(title, QStringLiteral("Renamed"));
    EXPECT_EQ(text, QStringLiteral("Video creation complete."));
    EXPECT_EQ(detail, QString::fromStdU16String(std::u16string(c.detail)));
    EXPECT_EQ(icon, c.expected);
    // OK alone; a detail adds the toolkit's Show Details... button.
    EXPECT_EQ(buttons, c.detail.empty() ? 1 : 2);
  }
}

TEST(UiQtPrompts, FileDialogsKeepNoSettings) {
  testing_support::ensureApplication();
  // A file dialog is opened and closed first, to give the toolkit its chance to load and store
  // settings before the paths are looked at.
  whileModal<QFileDialog>([](QFileDialog& d) { d.reject(); },
                          [] { return QtPrompts().openFilePath(nullptr, u"wav file (*.wav)|*.wav||"); });
  // The settings file the file dialog uses lies where nothing can be read or written.
  for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
    QSettings settings(scope, QStringLiteral("QtProject"));
    EXPECT_TRUE(settings.fileName().startsWith(QString::fromLatin1(kNoSettingsFolder))) << settings.fileName().toStdString();
    EXPECT_FALSE(fs::exists(settings.fileName().toStdString()));
    // QSettings holds a written value in memory. sync tries to put it on disk, and that attempt is
    // what turns the status into AccessError.
    settings.setValue(QStringLiteral("probe"), 1);
    settings.sync();
    EXPECT_EQ(settings.status(), QSettings::AccessError);
  }
}

}  // namespace
}  // namespace kelvaro::ui
