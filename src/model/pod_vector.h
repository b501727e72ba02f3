#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace d2s {

// A growing array of plain records (trivially copyable) held in one block of
// malloc memory. It grows with realloc, which moves a large block by
// remapping its pages instead of copying them: while the array grows, the
// memory in use stays the size of the array, not the old block plus the new
// one as with std::vector. Pages of the room not yet used are not touched.
template <typename T>
class PodVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodVector() = default;
  PodVector(const PodVector&) = delete;
  PodVector& operator=(const PodVector&) = delete;
  PodVector(PodVector&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  PodVector& operator=(PodVector&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~PodVector() { std::free(data_); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("PodVector::at");
    return data_[i];
  }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  // `value` may be an element of this vector: it is copied before the
  // storage moves.
  void push_back(const T& value) {
    if (size_ == capacity_) {
      const T copy = value;
      Grow(size_ + 1);
      data_[size_++] = copy;
      return;
    }
    data_[size_++] = value;
  }
  // Appends a value-initialised record and gives it.
  T& emplace_back() {
    if (size_ == capacity_) Grow(size_ + 1);
    return data_[size_++] = T{};
  }
  void resize(std::size_t size, const T& value = T{}) {
    if (size > capacity_) Grow(size);
    for (std::size_t i = size_; i < size; ++i)
      data_[i] = value;
    size_ = size;
  }
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) Reallocate(capacity);
  }
  void clear() { size_ = 0; }

 private:
  void Grow(std::size_t needed) {
    std::size_t capacity = capacity_ < 16 ? 16 : capacity_ * 2;
    Reallocate(capacity < needed ? needed : capacity);
  }
  void Reallocate(std::size_t capacity) {
    if (capacity > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = std::realloc(data_, capacity * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(block);
    capacity_ = capacity;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace d2s
