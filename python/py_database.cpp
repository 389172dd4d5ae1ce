// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// What a quarnel.Database does (see py_database.h).
#include "py_database.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::python {

Classes g_classes;

namespace {

// lookup_many looks addresses up this many at a time: the GIL is let go for each chunk,
// and what a call holds at once stays small, whatever the number of addresses.
constexpr std::size_t kChunk = 4096;

// An address as the caller gave it.
struct Address {
    enum Kind { Number, Text, NotAddress };
    Kind kind = NotAddress;
    std::uint32_t number = 0;
    const char* text = nullptr; // the UTF-8 of a str, owned by the str
};

[[noreturn]] void ThrowPython() {
    throw py::error_already_set();
}

py::object Steal(PyObject* o) {
    if (!o) {
        ThrowPython();
    }
    return py::reinterpret_steal<py::object>(o);
}

// Reads an address: a str, an int (or any integer with __index__, as numpy's are) or an
// ipaddress.IPv4Address. An int outside 0 .. 2**32-1 and a str that cannot reach the
// library as it is (a NUL inside, a lone surrogate) are no address; the library judges
// every other text. False, with TypeError set, for any other type (naming the address's
// place in lookup_many's addresses, when given).
bool ReadAddress(PyObject* o, Address* address, const std::size_t* place = nullptr) {
    address->kind = Address::NotAddress;
    if (PyUnicode_Check(o)) {
        Py_ssize_t length = 0;
        const char* text = PyUnicode_AsUTF8AndSize(o, &length);
        if (!text) {
            PyErr_Clear();
            return true;
        }
        if (std::strlen(text) == static_cast<std::size_t>(length)) {
            address->kind = Address::Text;
            address->text = text;
        }
        return true;
    }
    PyObject* number = nullptr;
    if (PyBool_Check(o)) {
        // True is an int to Python, but never meant as 0.0.0.1.
    } else if (PyLong_Check(o)) {
        number = Py_NewRef(o);
    } else if (PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(g_classes.ipv4Address))) {
        number = PyNumber_Long(o);
        if (!number) {
            return false;
        }
    } else if (PyIndex_Check(o)) {
        number = PyNumber_Index(o);
        if (!number) {
            return false;
        }
    }
    if (!number) {
        const std::string where = place ? "addresses[" + std::to_string(*place) + "]: " : "";
        PyErr_Format(PyExc_TypeError, "%san address is a str, an int or an ipaddress.IPv4Address, not '%s'",
                     where.c_str(), Py_TYPE(o)->tp_name);
        return false;
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
    Py_DECREF(number);
    if (value == -1 && PyErr_Occurred()) {
        return false;
    }
    if (!overflow && value >= 0 && value <= 0xFFFFFFFFll) {
        address->kind = Address::Number;
        address->number = static_cast<std::uint32_t>(value);
    }
    return true;
}

// ValueError for a value that is no address; where: "" or "addresses[7]: ".
[[noreturn]] void ThrowNotAddress(PyObject* o, const std::string& where) {
    const py::str shown = py::repr(o);
    std::string message = where + std::string(shown) + " is not an IPv4 address";
    if (PyLong_Check(o)) {
        message += " (an int address lies in 0 .. 2**32-1)";
    }
    PyErr_SetString(PyExc_ValueError, message.c_str());
    ThrowPython();
}

// The exception of a failed open. A file named: FileNotFoundError, PermissionError or
// OSError with the system's words for its errno, as Python's own open() gives them;
// DatabaseError with the library's sentence for a file that is no database. The search
// without a result: FileNotFoundError with the library's sentence.
[[noreturn]] void ThrowOpenFailure(OpenFailure failure, const char* sentence, const py::object& path) {
    std::string reason = sentence;
    if (!reason.empty() && reason.back() == '.') {
        reason.pop_back();
    }
    PyObject* type = PyExc_OSError;
    int error = EIO;
    switch (failure) {
    case OpenFailure::NotFound:
        type = PyExc_FileNotFoundError;
        error = ENOENT;
        break;
    case OpenFailure::AccessDenied:
        type = PyExc_PermissionError;
        error = EACCES;
        break;
    case OpenFailure::Io: break;
    case OpenFailure::NoMemory: PyErr_SetString(PyExc_MemoryError, reason.c_str()); ThrowPython();
    case OpenFailure::NotDatabase:
    case OpenFailure::TooLarge: {
        // An OSError without errno: its str() shows the reason and the file (module.cpp).
        py::object exception = py::reinterpret_borrow<py::object>(g_classes.databaseError)(py::none(), reason, path);
        PyErr_SetObject(g_classes.databaseError, exception.ptr());
        ThrowPython();
    }
    }
    py::object exception = path.is_none() ? py::reinterpret_borrow<py::object>(type)(error, reason)
                                          : py::reinterpret_borrow<py::object>(type)(error, std::strerror(error), path);
    PyErr_SetObject(type, exception.ptr());
    ThrowPython();
}

// An exported buffer of unsigned 32-bit numbers (a numpy array of dtype uint32).
class NumberBuffer {
public:
    // The buffer of o when it is a one-dimensional run of unsigned 32-bit numbers in any
    // byte order; empty for anything else, which is then read as an iterable.
    static std::unique_ptr<NumberBuffer> Of(PyObject* o) {
        if (PyUnicode_Check(o) || !PyObject_CheckBuffer(o)) {
            return nullptr;
        }
        auto buffer = std::make_unique<NumberBuffer>();
        Py_buffer& view = buffer->m_view;
        if (PyObject_GetBuffer(o, &view, PyBUF_RECORDS_RO) != 0) {
            PyErr_Clear();
            return nullptr;
        }
        buffer->m_held = true;
        const char* format = view.format ? view.format : "B";
        char order = '@';
        if (std::strchr("@=<>!", *format)) {
            order = *format++;
        }
        const bool uint32 = view.itemsize == 4 && (std::strcmp(format, "I") == 0 || std::strcmp(format, "L") == 0);
        if (!uint32 || view.ndim != 1) {
            return nullptr;
        }
        buffer->m_swap = (order == '<' && std::endian::native != std::endian::little) ||
                         ((order == '>' || order == '!') && std::endian::native != std::endian::big);
        return buffer;
    }

    NumberBuffer() = default;
    ~NumberBuffer() {
        if (m_held) {
            PyBuffer_Release(&m_view);
        }
    }
    NumberBuffer(const NumberBuffer&) = delete;
    NumberBuffer& operator=(const NumberBuffer&) = delete;

    std::size_t Count() const { return static_cast<std::size_t>(m_view.shape[0]); }
    // The numbers from start on, n of them: in place when they lie as the library reads
    // them (one after the other, aligned, in this machine's order), else copied into room.
    const std::uint32_t* Read(std::size_t start, std::size_t n, std::vector<std::uint32_t>* room) const {
        const Py_ssize_t stride = m_view.strides ? m_view.strides[0] : 4;
        const auto* bytes = static_cast<const std::uint8_t*>(m_view.buf);
        const bool aligned = reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::uint32_t) == 0;
        if (stride == 4 && aligned && !m_swap) {
            return reinterpret_cast<const std::uint32_t*>(bytes) + start;
        }
        room->resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t v;
            std::memcpy(&v, bytes + static_cast<Py_ssize_t>(start + i) * stride, sizeof v);
            (*room)[i] = m_swap ? __builtin_bswap32(v) : v;
        }
        return room->data();
    }

private:
    Py_buffer m_view{};
    bool m_held = false;
    bool m_swap = false;
};

py::object LookupNumbers(OpenDatabase& open, const NumberBuffer& buffer) {
    const std::size_t count = buffer.Count();
    py::object result = Steal(PyList_New(static_cast<Py_ssize_t>(count)));
    std::vector<std::uint32_t> room;
    std::vector<Answer> answers(std::min(count, kChunk));
    std::vector<PyObject*> locations(std::min(count, kChunk));
    for (std::size_t start = 0; start < count; start += kChunk) {
        const std::size_t n = std::min(kChunk, count - start);
        const std::uint32_t* numbers = buffer.Read(start, n, &room);
        {
            py::gil_scoped_release unlocked;
            open.handle->LookupMany(numbers, n, answers.data());
        }
        if (!open.locations.GetMany(answers.data(), n, locations.data())) {
            ThrowPython();
        }
        for (std::size_t i = 0; i < n; ++i) {
            PyList_SET_ITEM(result.ptr(), static_cast<Py_ssize_t>(start + i), locations[i]);
        }
    }
    return result;
}

// Any iterable of addresses, a chunk at a time: read with the GIL, looked up without it,
// made Locations with it. The error raised is that of the first address, in order, that
// is no address (when strict) or of no address type.
py::object LookupIterable(OpenDatabase& open, PyObject* addresses, bool strict) {
    py::object it = Steal(PyObject_GetIter(addresses));
    py::object result = Steal(PyList_New(0));
    std::vector<py::object> items;
    std::vector<Address> read;
    std::vector<std::uint32_t> numbers;
    std::vector<std::size_t> numberAt;
    std::vector<Answer> numberAnswers;
    std::vector<Answer> answers;
    std::vector<std::uint8_t> isAddress; // 1: the library took the text for an address
    std::vector<PyObject*> locations;
    items.reserve(kChunk);
    read.reserve(kChunk);
    for (std::size_t index = 0;;) {
        items.clear();
        read.clear();
        numbers.clear();
        numberAt.clear();
        // A type error ends the chunk; the addresses before it are judged first.
        std::optional<py::error_already_set> typeError;
        while (items.size() < kChunk) {
            PyObject* item = PyIter_Next(it.ptr());
            if (!item) {
                if (PyErr_Occurred()) {
                    ThrowPython();
                }
                break;
            }
            items.push_back(py::reinterpret_steal<py::object>(item));
            Address address;
            const std::size_t place = index + read.size();
            if (!ReadAddress(item, &address, &place)) {
                typeError.emplace();
                break;
            }
            if (address.kind == Address::Number) {
                numberAt.push_back(read.size());
                numbers.push_back(address.number);
            }
            read.push_back(address);
        }
        if (read.empty() && !typeError) {
            break;
        }
        const std::size_t n = read.size();
        answers.resize(n);
        isAddress.assign(n, 1);
        {
            py::gil_scoped_release unlocked;
            // Texts become numbers under the rules of a text's lookup, so that every
            // address of the chunk is looked up together.
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t number = 0;
                if (read[i].kind == Address::Text && Handle::AddressOfText(read[i].text, &number)) {
                    numberAt.push_back(i);
                    numbers.push_back(number);
                } else if (read[i].kind != Address::Number) {
                    isAddress[i] = 0;
                }
            }
            numberAnswers.resize(numbers.size());
            open.handle->LookupMany(numbers.data(), numbers.size(), numberAnswers.data());
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                answers[numberAt[k]] = numberAnswers[k];
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!isAddress[i]) {
                if (strict) {
                    ThrowNotAddress(items[i].ptr(), "addresses[" + std::to_string(index + i) + "]: ");
                }
                answers[i] = open.handle->NotFound();
            }
        }
        locations.resize(n);
        if (!open.locations.GetMany(answers.data(), n, locations.data())) {
            ThrowPython();
        }
        for (std::size_t i = 0; i < n; ++i) {
            const int appended = PyList_Append(result.ptr(), locations[i]);
            Py_DECREF(locations[i]);
            if (appended != 0) {
                for (std::size_t k = i + 1; k < n; ++k) {
                    Py_DECREF(locations[k]);
                }
                ThrowPython();
            }
        }
        index += n;
        if (typeError) {
            throw std::move(*typeError);
        }
    }
    return result;
}

} // namespace

Database::Database(const py::object& path) {
    std::string file;
    py::object shownPath = path;
    if (!path.is_none()) {
        PyObject* encoded = nullptr;
        if (!PyUnicode_FSConverter(path.ptr(), &encoded)) {
            ThrowPython();
        }
        file.assign(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
        Py_DECREF(encoded);
        shownPath = py::module_::import("os").attr("fsdecode")(path);
    }
    OpenFailure failure{};
    const char* sentence = nullptr;
    auto handle = Handle::Open(path.is_none() ? nullptr : file.c_str(), &failure, &sentence);
    if (!handle) {
        ThrowOpenFailure(failure, sentence, shownPath);
    }
    m_path = py::reinterpret_steal<py::str>(PyUnicode_DecodeFSDefault(handle->Path()));
    if (!m_path) {
        ThrowPython();
    }
    // A relative path would name another file in a process with another current
    // directory: a pickle carries the path made absolute now.
    m_pickledPath = py::module_::import("os.path").attr("abspath")(m_path);
    m_entries = handle->Entries();
    m_open = std::make_shared<OpenDatabase>(std::move(handle));
}

OpenDatabase& Database::Opened() const {
    if (!m_open) {
        PyErr_SetString(PyExc_ValueError, "lookup on a closed database");
        ThrowPython();
    }
    return *m_open;
}

py::object Database::Lookup(PyObject* address, bool strict) const {
    OpenDatabase& open = Opened();
    Address read;
    if (!ReadAddress(address, &read)) {
        ThrowPython();
    }
    Answer answer{};
    bool isAddress = read.kind != Address::NotAddress;
    if (read.kind == Address::Number) {
        open.handle->Lookup(read.number, &answer);
    } else if (read.kind == Address::Text) {
        isAddress = open.handle->LookupText(read.text, &answer);
    }
    if (!isAddress) {
        if (strict) {
            ThrowNotAddress(address, "");
        }
        answer = open.handle->NotFound();
    }
    return Steal(open.locations.Get(answer));
}

py::object Database::LookupMany(PyObject* addresses, bool strict) const {
    Opened();
    // One address is no iterable of them, though Python would iterate its characters.
    if (PyUnicode_Check(addresses) || PyBytes_Check(addresses) || PyByteArray_Check(addresses)) {
        PyErr_Format(PyExc_TypeError, "lookup_many takes an iterable of addresses, not '%s' (lookup takes one)",
                     Py_TYPE(addresses)->tp_name);
        ThrowPython();
    }
    // The copy keeps the handle while the GIL is let go, even if another thread closes
    // the database meanwhile.
    const std::shared_ptr<OpenDatabase> open = m_open;
    if (const auto numbers = NumberBuffer::Of(addresses)) {
        return LookupNumbers(*open, *numbers);
    }
    return LookupIterable(*open, addresses, strict);
}

py::str Database::Repr() const {
    const std::string path = py::str(py::repr(m_path));
    if (!m_open) {
        return py::str("<quarnel.Database path=" + path + " closed>");
    }
    return py::str("<quarnel.Database path=" + path + " entries=" + std::to_string(m_entries) + ">");
}

} // namespace quarnel::python
