#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemo_ui {

// Where text editing copies to and pastes from. The launcher hands widgets the system
// clipboard; offscreen rendering and tests use a clipboard in memory.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool set_text(std::string_view text) = 0;
  virtual std::optional<std::string> text() = 0;
};

class MemoryClipboard final : public Clipboard {
 public:
  bool set_text(std::string_view text) override { m_text = std::string(text); return true; }
  std::optional<std::string> text() override { return m_text; }

 private:
  std::optional<std::string> m_text;
};

// The desktop's clipboard through SDL; needs SDL's video subsystem to be running.
class SystemClipboard final : public Clipboard {
 public:
  bool set_text(std::string_view text) override;
  std::optional<std::string> text() override;
};

}  // namespace vemo_ui
