/*
 * Supplies Russian texts for a subset of the message keys and the code that selects them.
 * LocalizationSupport loads one table into its map, this one or the English one, never both.
 * findMessage decodes each value with utf8ToWide, so these literals must be stored as UTF-8 bytes.
 * Each text must keep the placeholders of the English entry with the same key in count, kind and
 * order, because callers pass one argument list whatever language was loaded.
 */
#include "LocalizationResource_Ru.h"

// Matched first against an explicit language; without one, against the system locale name and then
// the system language, so a locale name or language of exactly "ru" picks this table.
std::wstring LocalizationResource_Ru::getLanguageCode() {
    return L"ru";
}

// 90 entries; keys missing here are shown as the bare key, never in English.
void LocalizationResource_Ru::loadMessages(std::map<std::string, const char*>& messages) {
    // The table starts here, so the startup, started and stopped headers have no Russian text. As
    // in English, the path comes before the error description; a reordered translation would print
    // the error where the path belongs.
    messages["IDS_UNABLE_TO_RESOLVE_PATH"] = "Не удалось разрешить путь '%ls'. Ошибка: %ls";
    messages["IDS_UNABLE_TO_CONVERT_PATH_TO_ABS"] = "Не удалось преобразовать путь '%ls' в абсолютный. Ошибка: %ls";
    messages["IDS_DESTINATION_IS_NOT_ACCESSIBLE"] = "Назначение '%ls' '%ls' недоступно.";
    messages["IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX"] = "Назначение '%ls' '%ls' недоступно. Ошибка: %ls";
    // Four wide arguments in the English order: the two option names, the shared path and the
    // error text.
    messages["IDS_2DESTINATIONS_NOT_ACCESSIBLE"] = "Назначения %ls и %ls недоступны: %ls. Ошибка: %ls";
    messages["IDS_OPTION_DUPLICATION_PROHIBITED"] = "%ls нельзя повторять, допускается только одно вхождение";
    // Instance path, then error description.
    messages["IDS_CANNOT_SET_INSTANCE_ROOT"] = "Не удается установить директорию экземпляра: '%ls'. Error: %ls";
    messages["IDS_OPTIONS_CONFLICT"] = "%ls конфликтует с %ls";
    messages["IDS_OPTION_WITHOUT_VALUE"] = "Не задано значение параметра %ls";
    // Option names stay literal; only the destination is a placeholder.
    messages["IDS_LOG_REUSE_OF_OTHER_STREAMS_PROHIBITED"] =
        "--clog не может использовать назначение --cout или --cerr: %ls";
    // Source, target, then error text, matching the English argument order.
    messages["IDS_CANNOT_ROTATE_LOG"] =
        "Не удалось выполнить ротацию журнала лаунчера: источник '%ls', цель '%ls'. Ошибка: %ls";
    // These quote back the user's own text, so they take a wide string rather than a number.
    messages["IDS_PID_INVALID_SYNTAX"] = "Неверный синтаксис PID: '%ls'";
    messages["IDS_PID_INVALID_VALUE"] = "Неверный PID: '%ls'";
    messages["IDS_INVALID_TIMEOUT"] = "Неверное время ожидания '%ls'";
    messages["IDS_PIDFILE_ZEROSIZE"] = "PID-файл '%ls' пуст";
    messages["IDS_PIDFILE_BAD_CHARS"] = "Недопустимые символы в PID-файле '%ls'";
    messages["IDS_PIDFILE_EXTRACHARS"] = "Лишние символы в PID-файле '%ls'";
    messages["IDS_PIDFILE_EXISTS_PROCESS_RUNNING"] = "PID-файл существует, и процесс с указанным в нём PID работает";
    messages["IDS_PIDFILE_CANNOT_BE_DELETED"] = "PID-файл '%ls' существует и не может быть удалён. Ошибка: %ls";
    messages["IDS_FILE_TOO_BIG"] = "Файл '%ls' слишком большой";
    // The file messages take the path first and the error text second.
    messages["IDS_CANNOT_DELETE_FILE"] = "Не удалось удалить файл '%ls'. Ошибка: %ls";
    messages["IDS_FILE_READ_ERROR"] = "Не удалось прочитать файл '%ls'. Ошибка: %ls";
    messages["IDS_FILE_WRITE_ERROR"] = "Не удалось записать файл '%ls'. Ошибка: %ls";
    messages["IDS_FILE_CREATION_ERROR"] = "Не удалось создать файл '%ls'. Ошибка: %ls";
    messages["IDS_FILE_FORMAT_UNKNOWN_FIELD"] = "Ошибка чтения файла '%ls'. Неизвестное поле '%ls'.";
    messages["IDS_FILE_FORMAT_UNKNOWN_JAVA_VERSION"] = "Ошибка чтения файла '%ls'. Неизвестная версия Java '%ls'.";
    messages["IDS_FILE_FORMAT_WRONG_STRUCTURE"] = "Ошибка чтения файла '%ls'. Неверная структура.";
    // File path first, reference second.
    messages["IDS_INSTANCE_IN_FILE_BUT_NOT_IN_CLI"] = "Ошибка чтения файла '%ls'. У лаунчера нет параметра --instance, "
                                                      "но файл конфигурации ссылается на него: '%ls'.";
    messages["IDS_CANNOT_GET_COMMAND_LINE_ARGS"] = "Не удалось прочитать командную строку. Ошибка: %ls";
    messages["IDS_NONE_OF_2OPTIONS_ARE_SET"] = "Не задан ни один из аргументов командной строки %ls и %ls";
    messages["IDS_INSTANCE_IN_STOP_MODE"] = "Параметр --instance поддерживается только в режиме start";
    messages["IDS_OPTS_MUT_EX_MET"] = "Заданы взаимоисключающие аргументы командной строки %ls и %ls";
    messages["IDS_UNSUPPORTED_MODE"] = "Неизвестный режим '%ls'";
    messages["IDS_UNEXPECTED_CLI_ARGS"] = "Неожиданные аргументы командной строки: %ls";
    // Only the error text is an argument in these stop-signal messages.
    messages["IDS_CANNOT_START_WAITING_FOR_STOP_SIGNAL"] = "Не удалось начать ожидание сигнала остановки. Ошибка: %ls";
    messages["IDS_STOP_SIGNAL_WAIT_FAILED"] = "Не удалось дождаться сигнала остановки. Ошибка: %ls";
    messages["IDS_CANNOT_OPEN_STOPPING_PROCESS_EVENT"] = "Не удалось открыть событие остановки процесса. Ошибка: %ls";
    messages["IDS_GRACEFUL_SHUTDOWN_TIMED_OUT"] = "Штатное завершение не закончилось вовремя и будет прервано.";
    messages["IDS_APP_DIDNT_SUCCEEDED"] = "Выполнение не завершилось штатным образом";
    messages["IDS_UNABLE_TO_RESOLVE"] = "Не удалось разрешить %ls";
    messages["IDS_CANNOT_GUESS_JAVAHOME"] =
        "Невозможно определить JAVA_HOME, значение не передано явно и нет переменной окружения";
    messages["IDS_CANNOT_FIND_CLASS"] = "Не найден Java-класс %ls";
    messages["IDS_CANNOT_LOAD_CLASS_INCORRECT_FORMAT"] = "Не удалось загрузить Java-класс %ls. Неверный формат класса.";
    messages["IDS_CANNOT_LOAD_CLASS"] = "Не удалось загрузить Java-класс %ls.";
    // Function name, then class name, as in English.
    messages["IDS_CANNOT_FIND_JMETHOD"] = "Не найдена функция '%ls' в классе '%ls'";
    messages["IDS_CANNOT_CALL"] = "Не удалось вызвать %ls.";
    // Dependency or library name, then the error description.
    messages["IDS_UNABLE_LOAD_JVM_DEP"] = "Не удалось загрузить зависимость библиотеки JVM %ls. Ошибка: %ls";
    messages["IDS_UNABLE_LOAD_LIBJVM"] = "Не удалось загрузить библиотеку JVM из '%ls'. Ошибка: %ls";
    messages["IDS_LIBJVM_NO_CREATE_FN"] = "В библиотеке JVM '%ls' нет функции JNI_CreateJavaVM";
    // A wide string, the library path, an int error code and the error text: the %d stays third.
    messages["IDS_CANNOT_CREATE_JVM_INSTANCE"] =
        "Не удаётся создать экземпляр JVM %ls из библиотеки '%ls'. Ошибка %d: %ls";
    // Here the int comes first, as in the English entry.
    messages["IDS_CANNOT_CREATE_JVM_INSTANCE_VER"] =
        "Не удалось создать экземпляр JVM %d с библиотекой '%ls'. Версия Java недостаточна для приложения.";
    // Kind of signature, then file.
    messages["IDS_WRONG_FILE_SIGNATURE"] = "Неверная сигнатура %ls в '%ls'";
    messages["IDS_DLL_UNKNOWN_BINTYPE"] = "Неизвестный двоичный тип библиотеки '%ls'";
    messages["IDS_DLL_NOT_ELF"] = "Формат библиотеки не ELF: '%ls'";
    // One path argument: the pattern that broke the rule.
    messages["IDS_WILDCARDS_ONLY_FOR_FILES"] =
        "Шаблоны допускаются только в именах файлов, но не в путях к директориям: '%ls'";
    // The next entry jumps to IDS_CANNOT_FIND_INI_IN_SERVICE; keys between them in the English
    // table, such as IDS_CANNOT_FIND_CLASS_PATH, IDS_CANNOT_CWD, the usage texts and the launcher
    // stop reports, have no Russian text.
    messages["IDS_CANNOT_FIND_MODULE_PATH"] =
        "Modulepath задан, но ни один файл не подходит под маску. Путь поиска: %ls";
    messages["IDS_CANNOT_FIND_INI_IN_SERVICE"] = "Не удалось открыть файл конфигурации службы";
    messages["IDS_JAVA_EXIT_ABNORMALLY"] = "JVM завершилась с ненулевым кодом выхода";
    messages["IDS_JAVA_HALTED"] = "JVM аварийно остановлена";
    messages["IDS_INSUFFICIENT_JAVA_VERSION_ERROR"] = "Установленная версия Java ниже требуемой 1.8.";
    messages["IDS_INSUFFICIENT_JAVA_VERSION_WARNING"] = "Версии Java выше 11 не поддерживаются.";
    // Escaped quotes show lib in double quotes.
    messages["IDS_CANNOT_FIND_LIB"] = "Отсутствует директория \"lib\".";
    messages["IDS_REF_MUST_BE_NOT_NULL"] = "Неожиданная пустая JNI ссылка";
    messages["IDS_UNABLE_TO_START_PROCESS"] = "Не удалось запустить процесс \"%ls\". Error: %ls";
    messages["IDS_UNEXPECTED_EXCEPTION"] = "Неожиданное исключение Java исключение";
    // \n splits the text into lines as in English.
    messages["IDS_JVMLOAD_JAVA_NOT_FOUND"] =
        "Переменная окружения JAVA_HOME не указана и Java не обнаружена в PATH.\nПожалуйста, укажите в переменной "
        "окружения JAVA_HOME место установки Java.";
    // One wide argument, the library path; the _32 entry below is the mirror case.
    messages["IDS_JVMLOAD_LIB_BAD_ARCH_EXPECTED_64"] =
        "Библиотека '%ls' является 32-разрядной, но ожидается 64-разрядная библиотека.\nПожалуйста, установите Java "
        "x86_64 и укажите в переменной окружения JAVA_HOME место установки Java.";
    messages["IDS_JVMLOAD_LIB_BAD_ARCH_EXPECTED_32"] =
        "Библиотека '%ls' является 64-разрядной, но ожидается 32-разрядная библиотека.\nПожалуйста, установите Java "
        "x86 и укажите в переменной окружения JAVA_HOME место установки Java.";
    messages["IDS_BAD_JAVA_HOME"] =
        "Директория '%ls' не обнаружена.\nПожалуйста, укажите в переменной окружения JAVA_HOME место установки Java.";
    messages["IDS_CANNOT_FIND_JVMLIB"] = "Не могу найти библиотеку JVM в '%ls'\nПожалуйста, укажите в переменной "
                                         "окружения JAVA_HOME место установки Java.";
    // The variable name is quoted twice, so the caller's three wide arguments (name, value, name)
    // line up with the English order.
    messages["IDS_ENV_HAS_INVALID_VALUE"] = "Переменная окружения %ls содержит некорректное значение: "
                                            "'%ls'.\nПожалуйста, исправьте переменную окружения %ls.";
    // Three adjacent literals joined into one text with two line breaks; the Java path is the only
    // argument.
    messages["IDS_JAVAFX_NOT_FOUND"] =
        "Установленная Java '%ls' не содержит JavaFX.\nПожалуйста, установите Java с JavaFX и укажите в переменной "
        "окружения JAVA_HOME место установки Java.\nБез JavaFX вы можете использовать CLI версию Установщика Velmora.";
    messages["IDS_MAIN_CLASS_NOT_FOUND"] = "Невозможно найти класс %ls.\nПроверьте целостность Tessaly:Установщика.";
    messages["IDS_IS_NOT_BUNDLE_HOME"] = "Директория '%ls' не является bundle-ом с Java.";
    // Both take the error text as a wide string.
    messages["IDS_MACOS_ELEVATE_PERM_ERR"] = "Не удалось повысить привилегии. Код ошибки: %ls";
    messages["IDS_MACOS_SESSION_GET_ERROR"] = "Не удалось получить параметры сессии. Код ошибки: %ls";
    messages["IDS_JVMLOAD_JAVA_NOT_FOUND_MACOS"] =
        "Не удалось обнаружить установленную Java.\nПожалуйста, установите Java или укажите в переменной окружения "
        "JAVA_HOME место установки Java.";
    messages["IDS_ERROR_DIALOG_LABEL"] = "Не удалось запустить Установщик Velmora";
    messages["IDS_ERROR_DIALOG_TITLE"] = "Установщик Velmora";
    messages["IDS_CHECK_WM_NOT_STARTED"] =
        "Оконный менеджер не запущен.\nВы можете использовать CLI версию Установщика Velmora.";
    // The argument's position is an int.
    messages["IDS_ARGUMENT_NOT_UTF8"] = "Аргумент %d не является корректным текстом UTF-8.";
    messages["IDS_EXECUTABLE_PATH_NOT_UTF8"] =
        "Путь к программе не является корректным текстом UTF-8: '%ls'.\nПожалуйста, переместите программу в "
        "директорию, путь к которой является корректным текстом UTF-8.";
    messages["IDS_NOT_A_REGULAR_FILE"] = "Не обычный файл";
    messages["IDS_LIB_ENTRY_NOT_UTF8"] =
        "Файл не включён в путь классов: его имя не является корректным текстом UTF-8: '%ls'";
    // The quoted ':' is literal text, not a conversion.
    messages["IDS_LIB_ENTRY_HAS_PATH_LIST_SEPARATOR"] =
        "Файл не включён в путь классов: его путь содержит разделитель списка путей ':': '%ls'";
    // These two link texts take no argument.
    messages["IDS_LINK_OF_ANOTHER_USER"] = "Символическая ссылка другого пользователя, переход по ней не выполняется";
    messages["IDS_LINK_WITH_SEVERAL_LINKS"] =
        "Символическая ссылка с несколькими жёсткими ссылками, переход по ней не выполняется";
    messages["IDS_PATH_DIRECTORY_OF_ANOTHER_USER"] = "Директория '%ls' принадлежит другому пользователю";
    messages["IDS_PATH_DIRECTORY_WRITABLE_BY_ALL"] =
        "Директория '%ls' доступна для записи всем пользователям и не имеет бита sticky";
    // The sign is named in words, as a bare % would begin a conversion if the text were formatted.
    messages["IDS_PATH_WITH_PERCENT_SIGN"] =
        "Путь содержит знак процента, который JVM заменяет в именах своих файлов аварийного завершения";
}
