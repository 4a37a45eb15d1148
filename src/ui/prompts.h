// The one seam through which the dialog opens file dialogs and message
// boxes, so tests can answer them without a person. QtPrompts is the real
// thing; a test installs its own with ScopedPrompts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QStringList>

#include "commands/host.h"
#include "dialog/dialog_behaviour.h"

class QWidget;

namespace kelvaro::ui {

class Prompts {
 public:
  virtual ~Prompts() = default;

  // An open-mode file dialog with the filter ("Name (*.x)|*.x|...||", first
  // pair selected) that does not demand that the file or its folder exists.
  // The chosen file's full path, or nothing when the user cancels.
  virtual std::optional<std::u16string> openFilePath(QWidget* owner, std::u16string_view filter) = 0;
  // A save-mode file dialog as the request describes it.
  virtual std::optional<std::u16string> saveFilePath(QWidget* owner, const SaveRequest& request) = 0;
  // A dialog that picks an existing folder, with the caption; the folder's
  // full path, or nothing when the user cancels.
  virtual std::optional<std::u16string> folderPath(QWidget* owner, std::u16string_view caption) = 0;
  // A modal box with the text, one OK button and the icon; returns when it
  // is closed. A detail that is not empty is the box's detailed text. (Every
  // call goes through Prompts&, whose default the overrides leave alone.)
  virtual void messageBox(QWidget* owner, std::u16string_view caption, std::u16string_view text, MessageIcon icon,
                          bool systemModal, std::u16string_view detail = {}) = 0;
};

// Toolkit dialogs: QFileDialog and QMessageBox. The file dialogs keep no
// history between runs (the toolkit's settings file is never read or written).
class QtPrompts final : public Prompts {
 public:
  std::optional<std::u16string> openFilePath(QWidget* owner, std::u16string_view filter) override;
  std::optional<std::u16string> saveFilePath(QWidget* owner, const SaveRequest& request) override;
  std::optional<std::u16string> folderPath(QWidget* owner, std::u16string_view caption) override;
  void messageBox(QWidget* owner, std::u16string_view caption, std::u16string_view text, MessageIcon icon,
                  bool systemModal, std::u16string_view detail) override;
};

// Where the toolkit's settings go once a file dialog has been shown: below a
// file, so no folder there can be made.
inline constexpr char kNoSettingsFolder[] = "/dev/null/kelvaro-keeps-no-settings";

// The prompts in use: QtPrompts unless a ScopedPrompts has put others in place.
Prompts& activePrompts();

class ScopedPrompts {
 public:
  explicit ScopedPrompts(Prompts& prompts);
  ~ScopedPrompts();
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;

 private:
  Prompts* m_previous;
};

// The pairs as Qt name filters, "Description (pattern pattern)". "*.*"
// becomes "*": it means every file, also one whose name has no dot.
QStringList qtNameFilters(std::u16string_view filter);

}  // namespace kelvaro::ui
