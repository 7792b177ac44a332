#pragma once

#include "cli/SetupExit.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// What the installer's command line asks for. Without options the wizard opens.
struct SetupCommand
{
    enum Mode { Wizard, Help, Install, Update, Uninstall, Check, BadArguments };
    Mode mode = Wizard;
    bool silent = false;
    bool noShortcut = false;
    bool noMenu = false;
    bool noAutostart = false; // no start at login, though Setup.info offers it
    bool force = false;       // install into a folder that holds files of no earlier install
    QString log;              // --log: the file every step, refusal, kept file and error goes to
    QString folder;           // --dir; empty when not given
    QString archive;          // --check ARCHIVE; empty: SetupFiles.zip beside setup
    QString error;            // BadArguments: what is wrong
};

// Reads the arguments (the program's name first, as in argv). Pure: looks at nothing else.
SetupCommand parseSetupArguments(const QStringList& arguments);

// The arguments as the system gives them (UTF-8 bytes), decoded. An argument that is not valid
// UTF-8 would name another folder or file once decoded: `error` then tells which (empty when all
// are valid; the program's name, first, is not judged).
QStringList decodeArguments(const std::vector<std::string>& arguments, QString& error);

// The usage text printed by --help and after bad arguments.
QString setupUsage(const QString& programName);
