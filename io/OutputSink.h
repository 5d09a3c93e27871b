// A buffered byte sink: the board and settings writers format into its buffer, a subclass drains it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

// Drops what is written (it is still counted by bytesTaken()).
class DiscardingSink final : public OutputSink {
public:
    explicit DiscardingSink(std::size_t capacity = 1 << 16) : OutputSink(capacity) {}

protected:
    void drain(const char*, std::size_t) override {}
};

}  // namespace tessoval
