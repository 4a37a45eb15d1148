// The dialog tests' helpers.
#include "ui/ui_test_support.h"

#include <memory>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace kelvaro::ui::testing_support {

namespace {

// Owns the application and ends it after the last test, while the
// toolkit's own globals still exist (ending it at process exit crashes).
class ApplicationEnvironment final : public testing::Environment {
 public:
  // Resetting an empty pointer does nothing, so a run in which no test asked for the application
  // passes here without effect.
  void TearDown() override { m_application.reset(); }
  void make() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static; locals would be gone when make returns.
    static int argc = 1;
    static char name[] = "kelvaro_ui_tests";
    static char* argv[] = {name, nullptr};
    m_application = std::make_unique<QApplication>(argc, argv);
  }

 private:
  std::unique_ptr<QApplication> m_application;
};

// gtest owns the environment and deletes it, so this is a plain pointer. It has to be registered
// before RUN_ALL_TESTS starts, which static initialisation sees to.
ApplicationEnvironment* const g_environment =
    static_cast<ApplicationEnvironment*>(testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

}  // namespace

// Later calls return at once. The platform has to be in the environment before the application is
// made, because the plugin is chosen then; a value that is already set stays as it is.
void ensureApplication() {
  if (QApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_environment->make();
  QCoreApplication::setApplicationName(QStringLiteral("KelvaroTest"));
}

// The call is recorded before an answer is looked for, so a cancelled prompt shows in m_calls too.
// An empty queue and a queued nullopt both act as a cancel.
std::optional<std::u16string> ScriptedPrompts::folderPath(QWidget*, std::u16string_view caption) {
  PromptCall call;
  call.kind = PromptCall::Kind::kFolder;
  call.caption = caption;
  m_calls.push_back(call);
  if (m_folderAnswers.empty()) return std::nullopt;
  auto answer = m_folderAnswers.front();
  m_folderAnswers.pop_front();
  return answer;
}

std::optional<std::u16string> ScriptedPrompts::openFilePath(QWidget*, std::u16string_view filter) {
  PromptCall call;
  call.kind = PromptCall::Kind::kOpen;
  call.filter = filter;
  m_calls.push_back(call);
  if (m_openAnswers.empty()) return std::nullopt;
  auto answer = m_openAnswers.front();
  m_openAnswers.pop_front();
  return answer;
}

std::optional<std::u16string> ScriptedPrompts::saveFilePath(QWidget*, const SaveRequest& request) {
  PromptCall call;
  call.kind = PromptCall::Kind::kSave;
  call.filter = request.filter;
  // The request holds the filter as well; the copy above lets a test read open and save calls
  // through the same field.
  call.request = request;
  m_calls.push_back(call);
  if (m_saveAnswers.empty()) return std::nullopt;
  auto answer = m_saveAnswers.front();
  m_saveAnswers.pop_front();
  return answer;
}

void ScriptedPrompts::messageBox(QWidget*, std::u16string_view caption, std::u16string_view text, MessageIcon icon,
                                 bool systemModal, std::u16string_view detail) {
  PromptCall call;
  call.kind = PromptCall::Kind::kMessage;
  call.caption = caption;
  call.text = text;
  call.detail = detail;
  call.icon = icon;
  call.systemModal = systemModal;
  m_calls.push_back(call);
  // Runs after the call is stored, so the hook finds this box as the last entry of m_calls while
  // the code that asked for it is still waiting.
  if (m_onMessage) m_onMessage();
}

std::vector<std::u16string> ScriptedPrompts::messageTexts() const {
  std::vector<std::u16string> texts;
  for (const PromptCall& call : m_calls) {
    if (call.kind == PromptCall::Kind::kMessage) texts.push_back(call.text);
  }
  return texts;
}

// The modal widget open at this moment is remembered and skipped, so a dialog that the test itself
// works in is not closed.
ModalCloser::ModalCloser(std::function<void(QWidget*)> inspect)
    : m_initial(QApplication::activeModalWidget()), m_inspect(std::move(inspect)) {
  m_timer.setInterval(5);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == m_initial) return;
    if (m_inspect) m_inspect(modal);
    ++m_closed;
    // The timer keeps running after this, so a further modal dialog that opens later is closed in
    // the same way.
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  m_timer.start();
}

ModalCloser::~ModalCloser() { m_timer.stop(); }

// The length is passed on, so the view needs no terminating zero.
QString toQ(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace kelvaro::ui::testing_support
