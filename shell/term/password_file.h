// The signature password from a file instead of the command line, where
// every user's ps shows it: "--password-file=FILE", or the systemd
// credential "password" (LoadCredential=password:FILE in the unit, found in
// $CREDENTIALS_DIRECTORY).
//
// The password is the file's first line, without its line end. A file that
// others than its owner may read or write is refused, as is one that is not
// a regular file, an empty or too short password, and one too long for the
// run's settings.
#pragma once

#include <string>

// The file named by the credential directory (the value of
// CREDENTIALS_DIRECTORY, or null), when it holds a credential "password";
// empty when there is none.
std::string CredentialPasswordFile(const char* credentials_directory);

// Reads the password from path into *password: 1. Otherwise 0 with a
// sentence for the user in *error (path named in it).
int ReadPasswordFile(const std::string& path, std::string* password, std::string* error);
