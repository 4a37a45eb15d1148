// Helpers of the dialog tests: the toolkit application (offscreen), prompts
// that a test answers in advance, and a watcher that closes the next modal
// dialog that opens.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QTimer>

#include "ui/prompts.h"

class QWidget;

namespace kelvaro::ui::testing_support {

// The one QApplication of a test process, made on first use.
void ensureApplication();

// A member that makes the application before the widgets after it.
struct ApplicationGuard {
  ApplicationGuard() { ensureApplication(); }
};

// What a test sees of one prompt.
struct PromptCall {
  enum class Kind { kOpen, kSave, kMessage, kFolder };
  Kind kind = Kind::kMessage;
  std::u16string filter;   // open and save
  SaveRequest request;     // save
  std::u16string caption;  // message
  std::u16string text;     // message
  std::u16string detail;   // message
  MessageIcon icon = MessageIcon::kNone;
  bool systemModal = false;
};

// Records every prompt and answers file dialogs from queues (nothing, that
// is a cancel, when a queue is empty). Installs itself while it lives.
class ScriptedPrompts final : public Prompts {
 public:
  ScriptedPrompts() : m_scope(*this) {}

  std::optional<std::u16string> openFilePath(QWidget* owner, std::u16string_view filter) override;
  std::optional<std::u16string> saveFilePath(QWidget* owner, const SaveRequest& request) override;
  std::optional<std::u16string> folderPath(QWidget* owner, std::u16string_view caption) override;
  void messageBox(QWidget* owner, std::u16string_view caption, std::u16string_view text, MessageIcon icon,
                  bool systemModal, std::u16string_view detail) override;

  std::deque<std::optional<std::u16string>> m_openAnswers;
  std::deque<std::optional<std::u16string>> m_folderAnswers;
  std::deque<std::optional<std::u16string>> m_saveAnswers;
  std::vector<PromptCall> m_calls;
  std::function<void()> m_onMessage;  // runs inside a message box, before it closes

  std::vector<std::u16string> messageTexts() const;

 private:
  ScopedPrompts m_scope;
};

// While it lives, the next modal dialog that opens (other than one open
// now) is handed to inspect and then closed with Esc.
class ModalCloser {
 public:
  explicit ModalCloser(std::function<void(QWidget*)> inspect = {});
  ~ModalCloser();
  int closedCount() const { return m_closed; }

 private:
  QTimer m_timer;
  QWidget* m_initial;
  std::function<void(QWidget*)> m_inspect;
  int m_closed = 0;
};

QString toQ(std::u16string_view text);

}  // namespace kelvaro::ui::testing_support
