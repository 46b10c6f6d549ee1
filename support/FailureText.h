// FailureText: a failure as the operator reads it, in Portuguese: one
// sentence saying what went wrong, and the technical detail to show below it
// (the error's own text, which may be the database library's English). A
// password never appears in either: the data-access layer keeps it out of its
// texts, and any "scheme://user:password@" left in a detail is removed here.
//
// Pure functions; any thread.
#pragma once

#include <QString>

#include <exception>

struct FailureText {
    QString sentence;  // Portuguese, one sentence
    QString detail;    // technical text; may be empty
};

// For a database error (db::DatabaseError) the sentence names its kind
// (connection refused or lost, lock wait, statement refused); other errors
// get a general sentence. A null pointer gives the general sentence alone.
FailureText describeFailure(std::exception_ptr error);

// The same for an error already caught.
FailureText describeFailure(const std::exception& error);

// Sentence and detail on two paragraphs (the detail only when there is one).
QString toMessage(const FailureText& failure);
