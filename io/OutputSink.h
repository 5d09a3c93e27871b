// A buffered byte sink: the board and settings writers format into its buffer, a subclass drains it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessoval {

class OutputSink {
public:
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;
    virtual ~OutputSink() = default;

    void write(std::string_view text)
    {
        if (text.size() > capacity_ - used_) {
            writeSlow(text);
            return;
        }
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }

    // The same as write(), but a large text goes to drain() as it is, after what is buffered, not copied.
    void writeThrough(std::string_view text)
    {
        if (text.size() < capacity_ / 4) {
            write(text);
            return;
        }
        flush();
        taken_ += text.size();
        drain(text.data(), text.size());
    }

    // Room for at least `size` bytes (size <= capacity); fill it, then commit what was used.
    char* reserve(std::size_t size)
    {
        if (size > capacity_ - used_)
            flush();
        return buffer_.get() + used_;
    }
    void commit(std::size_t size) { used_ += size; }

    // Hands everything buffered to drain(); throws what drain() throws.
    void flush()
    {
        if (used_ == 0)
            return;
        std::size_t size = used_;
        used_ = 0;
        taken_ += size;
        drain(buffer_.get(), size);
    }

    // Bytes written into the sink so far, buffered or drained.
    std::uint64_t bytesTaken() const { return taken_ + used_; }


protected:
    explicit OutputSink(std::size_t capacity)
        : buffer_(new char[capacity]), capacity_(capacity) {}
    OutputSink(OutputSink&& other) noexcept
        : buffer_(std::move(other.buffer_)), capacity_(other.capacity_), used_(other.used_), taken_(other.taken_)
    {
        other.capacity_ = 0;
        other.used_ = 0;
        other.taken_ = 0;
    }

    // Takes `size` bytes out of the buffer for good; throws InOutError when they cannot be written.
    virtual void drain(const char* data, std::size_t size) = 0;

    // For a drain() that keeps the buffer it is handed rather than copying it: whether `data` is the buffer,
    // and the buffer exchanged for a fresh one of the same capacity, which the sink fills next.
    bool isBuffer(const char* data) const { return data == buffer_.get(); }
    std::unique_ptr<char[]> exchangeBuffer(std::unique_ptr<char[]> fresh)
    {
        buffer_.swap(fresh);
        return fresh;
    }
    std::size_t capacity() const { return capacity_; }

private:
    void writeSlow(std::string_view text)
    {
        flush();
        if (text.size() >= capacity_) {
            taken_ += text.size();
            drain(text.data(), text.size());
        }
        else
            write(text);
    }

    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::uint64_t taken_ = 0;
};

// Collects everything written into a string (tests, the engine's worker threads).
class StringSink final : public OutputSink {
public:
    explicit StringSink(std::size_t capacity = 4096) : OutputSink(capacity) {}
    const std::string& str()
    {
        flush();
        return text_;
    }
    // Drops what was written so far (bytesTaken() still counts it).
    void clear()
    {
        flush();
        text_.clear();
    }
    // Hands what was written so far over to `into`, whose old room the sink keeps (emptied) for what comes next.
    void moveTextInto(std::string& into)
    {
        flush();
        into.swap(text_);
        text_.clear();
    }

protected:
    void drain(const char* data, std::size_t size) override { text_.append(data, size); }

private:
    std::string text_;
};

// Blocks of text of one size, kept for use again: what the engine's worker threads format into.
class BlockPool {
public:
    static constexpr std::size_t kBlockSize = std::size_t{256} << 10;

    std::unique_ptr<char[]> take()
    {
        {
            const std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<char[]> block = std::move(free_.back());
                free_.pop_back();
                return block;
            }
        }
        return std::unique_ptr<char[]>(new char[kBlockSize]);
    }
    void give(std::unique_ptr<char[]> block)
    {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(block));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> free_;
};

// A block of text and the bytes of it that are used.
struct TextBlock {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view text() const { return {data.get(), size}; }
};

// Collects what is written into blocks of a pool, never copying it again: each full buffer is kept as a block
// and a fresh one taken from the pool.
class BlockSink final : public OutputSink {
public:
    explicit BlockSink(BlockPool& pool) : OutputSink(BlockPool::kBlockSize), pool_(pool) {}

    // Hands the blocks written so far over to `into` (emptied first; its blocks go back to the pool).
    void moveBlocksInto(std::vector<TextBlock>& into)
    {
        flush();
        for (TextBlock& block : into)
            pool_.give(std::move(block.data));
        into.clear();
        into.swap(blocks_);
    }

    // Drops what was written so far (bytesTaken() still counts it).
    void clear()
    {
        std::vector<TextBlock> dropped;
        moveBlocksInto(dropped);
        for (TextBlock& block : dropped)
            pool_.give(std::move(block.data));
    }

protected:
    void drain(const char* data, std::size_t size) override
    {
        if (isBuffer(data)) {
            blocks_.push_back(TextBlock{exchangeBuffer(pool_.take()), size});
            return;
        }
        while (size > 0) {
            const std::size_t part = std::min(size, BlockPool::kBlockSize);
            TextBlock block{pool_.take(), part};
            std::memcpy(block.data.get(), data, part);
            blocks_.push_back(std::move(block));
            data += part;
            size -= part;
        }
    }

private:
    BlockPool& pool_;
    std::vector<TextBlock> blocks_;
};

// Drops what is written (it is still counted by bytesTaken()).
class DiscardingSink final : public OutputSink {
public:
    explicit DiscardingSink(std::size_t capacity = 1 << 16) : OutputSink(capacity) {}

protected:
    void drain(const char*, std::size_t) override {}
};

}  // namespace tessoval
