#pragma once

#include <memory>
#include <utility>

namespace vemo::model {

// An optional, immutable record shared between copies: copying an entry copies a pointer,
// not the record. Reads like std::optional (`if (r)`, `*r`, `r->field`); two SharedRecords
// are equal when both are empty or both hold equal records.
template <class T>
class SharedRecord {
 public:
  SharedRecord() = default;
  SharedRecord(T record) : m_record(std::make_shared<const T>(std::move(record))) {}

  bool has_value() const { return m_record != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *m_record; }
  const T* operator->() const { return m_record.get(); }
  const T* get() const { return m_record.get(); }
  void reset() { m_record.reset(); }

  friend bool operator==(const SharedRecord& a, const SharedRecord& b) {
    if (a.m_record == b.m_record) return true;
    if (!a.m_record || !b.m_record) return false;
    return *a.m_record == *b.m_record;
  }

 private:
  std::shared_ptr<const T> m_record;
};

}  // namespace vemo::model
