// An immutable text whose copies share one buffer. A library's songs are
// grouped in folders, and every song of a folder carries the same folder
// path: sharing it keeps a list of 100,000 songs small.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace tunecairn {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text)  // NOLINT: converts implicitly, like a string
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT

  const std::string& str() const noexcept { return text_ ? *text_ : Empty(); }
  operator const std::string&() const noexcept { return str(); }  // NOLINT
  size_t size() const noexcept { return str().size(); }
  bool empty() const noexcept { return str().empty(); }
  const char* c_str() const noexcept { return str().c_str(); }
  char operator[](size_t i) const noexcept { return str()[i]; }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept {
    return a.str() == b;
  }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a.str() == b; }
  friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

 private:
  static const std::string& Empty() noexcept {
    static const std::string empty;
    return empty;
  }
  std::shared_ptr<const std::string> text_;
};

}  // namespace tunecairn
