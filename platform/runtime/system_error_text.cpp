/*
 * Turns an errno into the text of a message: a fixed Italian phrase for the errors listed, then
 * the strerror text in brackets. The number comes in as an argument, so calls made while the text
 * is built cannot change which error is reported.
 */
#include "platform/runtime/system_error_text.h"

#include <cerrno>
#include <cstring>

namespace corvenzia {

namespace {

std::string italian(int err) {
    switch (err) {
        case ENOENT:
            return "file o cartella inesistente";
        case EACCES:
        case EPERM:
            return "permesso negato";
        case ENOSPC:
            return "disco pieno";
        case EDQUOT:
            return "quota disco superata";
        case EFBIG:
            return "file troppo grande";
        case EROFS:
            return "disco protetto in scrittura";
        case ELOOP:
            return "il nome è un collegamento simbolico, che non viene seguito";
        case EEXIST:
            return "il file esiste già";
        case EISDIR:
            return "è una cartella";
        case ENOTDIR:
            return "una parte del percorso non è una cartella";
        case ENAMETOOLONG:
            return "nome troppo lungo";
        case ENOEXEC:
            return "formato del programma non riconosciuto";
        case ENOMEM:
            return "memoria insufficiente";
        case EIO:
            return "errore di lettura o scrittura sul disco";
        // rename and link give this error when the two names lie on different file systems.
        case EXDEV:
            return "cartelle su dischi diversi";
        case EBUSY:
            return "risorsa occupata";
        case ETXTBSY:
            return "file in uso";
        case EMFILE:
        case ENFILE:
            return "troppi file aperti";
        default:
            // Keeps the number for errors without a phrase: 9999 begins "errore di sistema 9999".
            return "errore di sistema " + std::to_string(err);
    }
}

}  // namespace

std::string systemErrorText(int err) { return italian(err) + " (" + std::strerror(err) + ")"; }

}  // namespace corvenzia
