#pragma once
// A number of bytes shared by threads: each takes its share before it holds
// that much memory and gives it back afterwards, so that together they never
// hold more than the budget.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tt::base {

class ByteBudget {
 public:
  explicit ByteBudget(std::size_t capacity) : free_(capacity), capacity_(capacity) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // Waits until `n` bytes are free and takes them. More than the whole
  // budget is taken as the whole budget, so no request waits for ever; the
  // amount taken is returned, to be given back.
  std::size_t Take(std::size_t n);
  // Takes `n` bytes if they are free now; otherwise takes nothing.
  bool TryTake(std::size_t n);
  void Give(std::size_t n);

  // A share taken for a scope (nothing when the budget is null).
  class Held {
   public:
    Held(ByteBudget* budget, std::size_t n) : budget_(budget), n_(budget ? budget->Take(n) : 0) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      if (budget_) budget_->Give(n_);
    }
    // Gives the share back, then waits for `n`: never waits while holding.
    void Retake(std::size_t n) {
      if (!budget_) return;
      budget_->Give(n_);
      n_ = 0;
      n_ = budget_->Take(n);
    }

   private:
    ByteBudget* budget_;
    std::size_t n_;
  };

 private:
  std::mutex mu_;
  std::condition_variable freed_;
  std::size_t free_;
  const std::size_t capacity_;
};

}  // namespace tt::base
