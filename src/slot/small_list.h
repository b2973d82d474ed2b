/*
 * Values sit in a byte block inside the object until more than that block can hold are needed,
 * then move to one heap block the list owns. Reads, writes and iterators go through a single
 * pointer that targets whichever block is current, so element access never tests where the values
 * are. Growth copies the values over and frees the old block, which invalidates iterators and
 * references. Copying and moving are written by hand because the pointer may target the object's
 * own storage.
 */
#pragma once
// A list of trivially copyable values that keeps its first N values inline.
// The engine's per-cell and per-line lists (a symbol's cells, an outcome's payline, codeline and
// lookline) are a handful of entries each; holding them inline spares a heap block per list.
// It reads and writes like std::vector and converts to and from it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace zanvik {

template <typename T, std::size_t N>
class small_list {
  // Values are moved with memcpy and memmove and dropped without running destructors, which is
  // valid only for trivially copyable types.
  static_assert(std::is_trivially_copyable_v<T>, "small_list holds plain values");
  static_assert(N > 0);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  small_list() noexcept {}  // user-provided: the inline storage is never zeroed
  small_list(size_type n, const T& value) { assign(n, value); }
  explicit small_list(size_type n) { resize(n); }
  small_list(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  // The two unnamed parameters accept only types that can be dereferenced and incremented. Without
  // them, small_list<int, 4>(3, 7) would pick this overload instead of count and value.
  template <typename It, typename = decltype(*std::declval<It&>()), typename = decltype(++std::declval<It&>())>
  small_list(It first, It last) {
    assign(first, last);
  }
  small_list(const std::vector<T>& values) { assign(values.begin(), values.end()); }  // NOLINT: implicit on purpose
  // The member initialisers have already pointed data_ at the inline block, so a copy of at most N
  // values ends up inline with capacity N even when the source is on the heap.
  small_list(const small_list& other) {
    if (other.size_ > N) {
      assign(other.begin(), other.end());
      return;
    }
    // The whole inline block at once; a heap block holds at least 2N entries, so N are readable.
    std::memcpy(storage_, static_cast<const void*>(other.data_), sizeof(storage_));
    size_ = other.size_;
  }
  small_list(small_list&& other) noexcept { steal(other); }
  ~small_list() { release(); }

  small_list& operator=(const small_list& other) {
    if (this != &other) copy_from(other);
    return *this;
  }
  small_list& operator=(small_list&& other) noexcept {
    // Self-assignment has to be skipped, since release() would free the very block that steal() is
    // about to take.
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  small_list& operator=(const std::vector<T>& values) {
    assign(values.begin(), values.end());
    return *this;
  }
  small_list& operator=(std::initializer_list<T> values) {
    assign(values.begin(), values.end());
    return *this;
  }

  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }  // NOLINT: implicit on purpose
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return capacity_; }
  static constexpr size_type inline_capacity() noexcept { return N; }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](size_type i) noexcept { return data_[i]; }
  const T& operator[](size_type i) const noexcept { return data_[i]; }
  T& at(size_type i) {
    if (i >= size_) throw std::out_of_range("small_list::at");
    return data_[i];
  }
  const T& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("small_list::at");
    return data_[i];
  }
  T& front() noexcept { return data_[0]; }
  const T& front() const noexcept { return data_[0]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }

  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return data_; }
  const_iterator cend() const noexcept { return data_ + size_; }

  // An exact request is honoured only above 2N: with N = 4, reserve(5) gives room for 8 and
  // reserve(20) gives room for 20.
  void reserve(size_type n) {
    if (n > capacity_) grow(n);
  }
  // Capacity and any heap block are kept, so refilling the list needs no new allocation until it
  // outgrows them.
  void clear() noexcept { size_ = 0; }
  void push_back(const T& value) {
    if (size_ == capacity_) {
      const T copy = value;  // value may live inside this list
      grow(capacity_ * 2);
      data_[size_++] = copy;
      return;
    }
    data_[size_++] = value;
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    // Brace construction lets aggregates without a constructor, such as usymbol, be built from
    // their field values.
    push_back(T{std::forward<Args>(args)...});
    return back();
  }
  // The list must not be empty, because size_ is unsigned and would wrap around.
  void pop_back() noexcept { --size_; }
  void resize(size_type n) { resize(n, T{}); }
  // Shrinking only lowers the size; growing writes value into the new positions and leaves
  // existing ones untouched.
  void resize(size_type n, const T& value) {
    reserve(n);
    for (size_type i = size_; i < n; ++i) data_[i] = value;
    size_ = n;
  }
  void assign(size_type n, const T& value) {
    clear();
    resize(n, value);
  }
  template <typename It, typename = decltype(*std::declval<It&>()), typename = decltype(++std::declval<It&>())>
  void assign(It first, It last) {
    // The range is walked once to count and again to copy, so the iterators must allow more than
    // one pass.
    const auto n = static_cast<size_type>(std::distance(first, last));
    if (n > capacity_) {
      std::vector<T> copy(first, last);  // the source may alias this list
      // With the size at zero, growing copies none of the old values, which are about to be
      // replaced. Six values into an unused list with N = 4 end up in a heap block of 8.
      clear();
      reserve(n);
      std::copy(copy.begin(), copy.end(), data_);
    } else {
      T* out = data_;
      for (; first != last; ++first) *out++ = *first;  // a few values: no call to memmove
    }
    size_ = n;
  }
  void assign(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  iterator insert(const_iterator pos, const T& value) {
    // The position is kept as an index because growing moves the values and leaves pos pointing
    // into the old block.
    const auto at = static_cast<size_type>(pos - data_);
    // Both the growth and the shift below can change what value refers to if it lives in this
    // list.
    const T copy = value;
    // Doubles only when full: with capacity 4 and size 4 it asks for 8, while with size 3 it asks
    // for 4 and nothing happens.
    reserve(size_ + 1 > capacity_ ? capacity_ * 2 : size_ + 1);
    std::memmove(data_ + at + 1, data_ + at, (size_ - at) * sizeof(T));
    data_[at] = copy;
    ++size_;
    return data_ + at;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  // The tail slides down over the gap and the capacity stays. The returned iterator points at the
  // value that followed the erased range, or at end() if there was none.
  iterator erase(const_iterator first, const_iterator last) {
    const auto from = static_cast<size_type>(first - data_);
    const auto to = static_cast<size_type>(last - data_);
    std::memmove(data_ + from, data_ + to, (size_ - to) * sizeof(T));
    size_ -= to - from;
    return data_ + from;
  }

  // Only size and values count, so an inline list equals a heap one with the same contents.
  friend bool operator==(const small_list& a, const small_list& b) { return equal(a, b); }
  friend bool operator==(const small_list& a, const std::vector<T>& b) { return equal(a, b); }

 private:
  template <typename A, typename B>
  static bool equal(const A& a, const B& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  // The pointer itself tells where the values live, so no separate flag has to be kept in step.
  bool on_heap() const noexcept { return data_ != inline_data(); }
  T* inline_data() noexcept { return reinterpret_cast<T*>(storage_); }
  const T* inline_data() const noexcept { return reinterpret_cast<const T*>(storage_); }
  void grow(size_type n) {
    // A heap block never has fewer than 2N entries; the copy constructor relies on this when it
    // reads N entries from any source.
    n = std::max(n, N * 2);
    T* fresh = static_cast<T*>(::operator new(n * sizeof(T)));
    if (size_) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(data_), size_ * sizeof(T));
    // Must follow the memcpy, as it frees the old block. It also resets data_ and capacity_, which
    // is why both are set afterwards.
    release();
    data_ = fresh;
    capacity_ = n;
  }
  // Returns to the inline block but leaves size_ alone and copies nothing back, so callers must
  // then fill the storage and set the size.
  void release() noexcept {
    if (on_heap()) ::operator delete(data_);
    data_ = inline_data();
    capacity_ = N;
  }
  void copy_from(const small_list& other) {
    if (other.size_ > N) {
      assign(other.begin(), other.end());
      return;
    }
    // At most N values are coming, so a heap block held here is given up and the list goes back to
    // inline storage.
    release();
    if (other.on_heap()) {
      std::memcpy(static_cast<void*>(storage_), static_cast<const void*>(other.data_), other.size_ * sizeof(T));
    } else {
      // The whole inline block at once: a fixed-size copy the compiler inlines.
      std::memcpy(storage_, other.storage_, sizeof(storage_));
    }
    size_ = other.size_;
  }
  // Overwrites data_ without freeing it, so this list must not own a heap block on entry: the move
  // constructor starts inline and move assignment releases first.
  void steal(small_list& other) noexcept {
    if (other.on_heap()) {
      data_ = other.data_;
      capacity_ = other.capacity_;
      // The source goes back to its own inline block, so its destructor does not free the block
      // taken here and it can be used again as an empty list.
      other.data_ = other.inline_data();
      other.capacity_ = N;
    } else {
      data_ = inline_data();
      capacity_ = N;
      // Inline values cannot change owner by pointer, so they are copied, and iterators into the
      // source do not follow them.
      std::memcpy(storage_, other.storage_, sizeof(storage_));
    }
    size_ = other.size_;
    other.size_ = 0;
  }

  T* data_ = inline_data();
  size_type size_ = 0;
  size_type capacity_ = N;
  // Raw bytes aligned for T, so no T is constructed up front; entries from size_ onwards have no
  // meaningful value.
  alignas(T) unsigned char storage_[N * sizeof(T)];
};

}  // namespace zanvik
