#pragma once

#include <QByteArray>
#include <QString>

// Where the batch command writes: standard output and standard error, or a test's buffer.
// A write that fails is remembered, and later writes are dropped, so the command can go on
// with its work (saving files) and tell at the end.
class Output
{
public:
    virtual ~Output() = default;
    virtual void write(QByteArrayView bytes) = 0;
    // Writes what is held back, if anything.
    virtual void flush() {}
    // The error number of the first write that failed, or 0.
    virtual int error() const { return 0; }

    Output& operator<<(const QString& text)
    {
        write(text.toUtf8());
        return *this;
    }
    Output& operator<<(const char* text)
    {
        write(QByteArrayView(text));
        return *this;
    }
    Output& operator<<(qint64 number) { return *this << QString::number(number); }
};

// Writes to a descriptor. Where no one reads as it comes (not a terminal), what is written
// is held back until 64 KB wait or it is flushed, which saves a system call a line. `before`,
// when given, is flushed before each write here, so that lines keep their order when both
// go to one file.
class DescriptorOutput : public Output
{
public:
    explicit DescriptorOutput(int descriptor, Output* before = nullptr);
    ~DescriptorOutput() override;
    void write(QByteArrayView bytes) override;
    void flush() override;
    int error() const override { return m_error; }

private:
    int m_descriptor;
    Output* m_before;
    bool m_holdsBack;
    QByteArray m_held;
    int m_error = 0;
};

class BufferOutput : public Output
{
public:
    void write(QByteArrayView bytes) override { m_bytes += bytes; }
    QString text() const { return QString::fromUtf8(m_bytes); }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
