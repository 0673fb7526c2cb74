/*
 * Stores the message with a UTF-8 copy, so the pointer from what() lasts as long as the exception
 * is unchanged.
 */
#include "nucleo/errornucleo.h"

#include <utility>

// `utf8_` is made from `mensaje_`, so `mensaje_` must stay declared first.
ErrorNucleo::ErrorNucleo(QString mensaje)
    : mensaje_(std::move(mensaje)), utf8_(mensaje_.toUtf8()) {}
