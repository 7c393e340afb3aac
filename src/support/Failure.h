#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure that a person can meet (a file that cannot be read, a full disk, ...). Its
// description is shown to the user as it stands, so it names the file and what to do.
class Failure : public std::exception
{
public:
    explicit Failure(QString description)
        : m_description(std::move(description)), m_utf8(m_description.toUtf8())
    {
    }

    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// The description of the exception being handled; call only inside a catch block.
QString describeCurrentException();
