// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// quarnel._quarnel, the native part of the Python module quarnel: the named tuple
// Location, DatabaseError, open(), __version__ and the class Database, whose work is in
// py_database.cpp; quarnel/__init__.py gives them their public home.
//
// Database is a type of the C API with vectorcall methods, not a pybind11 class: a lookup
// is short, and pybind11's general dispatch (its argument vectors, its type lookup of
// self) would cost more than the lookup. pybind11 keeps the rest: the module, the handles
// of Python objects, and errors as exceptions inside, which each entry point below turns
// back into a Python error.
#include "py_database.h"

#include <pybind11/pybind11.h>

#include <new>

namespace py = pybind11;
using quarnel::python::Database;
using quarnel::python::g_classes;

namespace {

// A quarnel.Database: the C++ object, made by __init__ (or open()).
struct DatabaseObject {
    // Null until Init or open() stores an object: tp_alloc hands out zeroed memory, so __new__
    // without __init__ leaves null here. Closing keeps the pointer, so null means never opened,
    // not closed.
    PyObject_HEAD Database* database;
};

// Runs f, which returns a new reference, and turns what it throws into a Python error.
template <typename F> PyObject* Call(F&& f) noexcept {
    // The order of the handlers matters: the first three types derive from std::exception, so the
    // general handler must stay last or it would turn them all into RuntimeError. The function is
    // noexcept, so anything thrown that is not a std::exception ends the process.
    try {
        return f();
    } catch (py::error_already_set& e) {
        // Gives the caught Python error back to the interpreter with its type and value, so the
        // caller sees the original exception.
        e.restore();
    } catch (const py::builtin_exception& e) {
        e.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    // Reached after a handler has set the Python error, which is what a null result from a C API
    // function has to mean.
    return nullptr;
}

// Reports a missing object by a C++ exception, so it must be called inside Call. It does not look
// at whether the database is closed; that is left to the Database's own methods.
Database& Of(PyObject* self) {
    Database* database = reinterpret_cast<DatabaseObject*>(self)->database;
    if (!database) {
        throw py::value_error("the Database was never opened");
    }
    return *database;
}

// The arguments (name, *, strict=True) of a vectorcall: one value, by position or by
// name, and the keyword strict.
bool ValueAndStrict(const char* function, const char* name, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** value, bool* strict) {
    // nargs counts the positional values alone, so the keyword ones do not add to it.
    if (nargs > 1) {
        PyErr_Format(PyExc_TypeError, "%s() takes 1 positional argument but %zd were given", function, nargs);
        return false;
    }
    *value = nargs == 1 ? args[0] : nullptr;
    *strict = true;
    // kwnames is null when the call has no keywords. Otherwise it is a tuple of names whose values
    // follow the positional ones in args.
    const Py_ssize_t named = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t i = 0; i < named; ++i) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, i);
        PyObject* given = args[nargs + i];
        if (PyUnicode_CompareWithASCIIString(key, name) == 0) {
            // Catches lookup(a, address=b), where the position has already filled the value.
            if (*value) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function, name);
                return false;
            }
            *value = given;
        } else if (PyUnicode_CompareWithASCIIString(key, "strict") == 0) {
            // The truth test may run Python code and fail; the result is then -1 with the error
            // already set, so nothing is added to it.
            const int truth = PyObject_IsTrue(given);
            if (truth < 0) {
                return false;
            }
            *strict = truth != 0;
        } else {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
            return false;
        }
    }
    // Reached by lookup() and by lookup(strict=False), which pass the checks above without giving
    // a value.
    if (!*value) {
        PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, name);
        return false;
    }
    return true;
}

// The methods lookup(address, *, strict=True) and lookup_many(addresses, *, strict=True):
// the arguments read, then the Database's method.
constexpr char kLookup[] = "lookup";
constexpr char kAddress[] = "address";
constexpr char kLookupMany[] = "lookup_many";
constexpr char kAddresses[] = "addresses";

// Each instantiation is a plain function with the signature of a vectorcall method, its Database
// method fixed at compile time. A string literal cannot be a template argument, which is why the
// names are arrays at namespace scope.
template <py::object (Database::*Method)(PyObject*, bool) const, const char* Function, const char* Name>
PyObject* LookupMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* value = nullptr;
    bool strict = true;
    // ValueAndStrict sets Python errors itself and does not throw, so it can run outside Call.
    if (!ValueAndStrict(Function, Name, args, nargs, kwnames, &value, &strict)) {
        return nullptr;
    }
    // release() gives the reference up to the interpreter; without it the temporary py::object
    // would drop the reference on its way out.
    return Call([&] { return (Of(self).*Method)(value, strict).release().ptr(); });
}

// Goes round Of on purpose of the null case: closing a Database that was never opened does nothing
// instead of raising ValueError.
PyObject* Close(PyObject* self, PyObject*) {
    if (Database* database = reinterpret_cast<DatabaseObject*>(self)->database) {
        database->Close();
    }
    Py_RETURN_NONE;
}

PyObject* Enter(PyObject* self, PyObject*) {
    return Call([&] {
        // Called for its check alone: a with statement on a Database that was never opened raises
        // ValueError before its body runs.
        Of(self);
        return Py_NewRef(self);
    });
}

// The exception details that Python passes are ignored. The result is None, which counts as false,
// so an exception raised in the with body carries on.
PyObject* Exit(PyObject* self, PyObject*) {
    return Close(self, nullptr);
}

// A Database pickles as its path, and unpickling opens that path again.
PyObject* Reduce(PyObject* self, PyObject*) {
    return Call([&] {
        const Database& database = Of(self);
        // The pair (class, (path,)) tells pickle to call the class with the path, so unpickling
        // goes through Init and fails there if the file cannot be opened.
        return py::make_tuple(py::handle(reinterpret_cast<PyObject*>(Py_TYPE(self))),
                              py::make_tuple(database.PickledPath()))
            .release()
            .ptr();
    });
}

PyObject* Repr(PyObject* self) {
    return Call([&] { return Of(self).Repr().release().ptr(); });
}

PyObject* GetPath(PyObject* self, void*) {
    return Call([&] { return py::object(Of(self).Path()).release().ptr(); });
}

PyObject* GetEntries(PyObject* self, void*) {
    return Call([&] { return PyLong_FromUnsignedLong(Of(self).Entries()); });
}

PyObject* GetClosed(PyObject* self, void*) {
    // Does not use Of, so a Database that was never opened answers True here, where path and
    // entries raise ValueError.
    const Database* database = reinterpret_cast<DatabaseObject*>(self)->database;
    return PyBool_FromLong(!database || database->Closed());
}

// Database(path): the path is required; open(None) is the search.
int Init(PyObject* self, PyObject* args, PyObject* kwargs) {
    // The list ends with null, as the parser expects; the cast is there because its parameter is
    // not const. The part of the format after the colon is the name used in error messages.
    static const char* names[] = {"path", nullptr};
    PyObject* path = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:Database", const_cast<char**>(names), &path)) {
        return -1;
    }
    // The Database constructor takes None as a request to search, as open() relies on, so None has
    // to be refused before it gets there.
    if (path == Py_None) {
        PyErr_SetString(PyExc_TypeError, "Database() needs a path; quarnel.open() searches for the database");
        return -1;
    }
    PyObject* done = Call([&] {
        // The new object is made before the old one is deleted. When __init__ is called a second
        // time and the opening throws, the object keeps the database it had.
        auto* database = new Database(py::reinterpret_borrow<py::object>(path));
        delete reinterpret_cast<DatabaseObject*>(self)->database;
        reinterpret_cast<DatabaseObject*>(self)->database = database;
        // None merely stands for success, since Call reports failure as null; the reference is
        // dropped below and turned into the 0 or -1 that tp_init returns.
        return Py_NewRef(Py_None);
    });
    Py_XDECREF(done);
    return done ? 0 : -1;
}

// An instance of a heap type holds a reference to its type. The type is read before tp_free
// releases self's memory, and its reference is dropped last because tp_free is reached through it.
// Deleting a null database does nothing.
void Dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    delete reinterpret_cast<DatabaseObject*>(self)->database;
    type->tp_free(self);
    Py_DECREF(type);
}

// The flags must agree with each function's real signature, since the casts hide a mismatch from
// the compiler: METH_FASTCALL with METH_KEYWORDS passes the four arguments of LookupMethod. In the
// docstrings, the part before the "--" line is what Python offers as the signature.
PyMethodDef g_methods[] = {
    {kLookup,
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(LookupMethod<&Database::Lookup, kLookup, kAddress>)),
     METH_FASTCALL | METH_KEYWORDS,
     "lookup($self, address, *, strict=True)\n--\n\n"
     "The Location of an address: a dotted text, an int in 0 .. 2**32-1 or an ipaddress.IPv4Address.\n"
     "A value that is no address raises ValueError, or with strict=False is answered as not found."},
    {kLookupMany,
     reinterpret_cast<PyCFunction>(
         reinterpret_cast<void (*)()>(LookupMethod<&Database::LookupMany, kLookupMany, kAddresses>)),
     METH_FASTCALL | METH_KEYWORDS,
     "lookup_many($self, addresses, *, strict=True)\n--\n\n"
     "The list of the Locations of an iterable of addresses, in order; a numpy array of dtype uint32\n"
     "is read without a Python object per element. The GIL is let go while the lookups run."},
    {"close", Close, METH_NOARGS, "close($self, /)\n--\n\nCloses the database; closing again does nothing."},
    {"__enter__", Enter, METH_NOARGS, nullptr},
    {"__exit__", Exit, METH_VARARGS, nullptr},
    {"__reduce__", Reduce, METH_NOARGS, "A Database pickles as its path, made absolute when it was opened."},
    {nullptr, nullptr, 0, nullptr},
};

// The null after each getter is the missing setter, so assigning to one of these attributes raises
// AttributeError.
PyGetSetDef g_properties[] = {
    {"path", GetPath, nullptr, "The path as given, or the place the database search chose.", nullptr},
    {"entries", GetEntries, nullptr, "The number of entries (ranges) of the database's index.", nullptr},
    {"closed", GetClosed, nullptr, "True once the database is closed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_doc, const_cast<char*>("Database(path)\n--\n\n"
                                  "An open qqwry.dat database; quarnel.open(None) finds one as quarnel-cli does.")},
    {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void*>(Init)},
    {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(Repr)},
    {Py_tp_methods, g_methods},
    {Py_tp_getset, g_properties},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE the class cannot be subclassed from Python. The part of the name
// before the dot becomes its __module__.
PyType_Spec g_spec = {"quarnel.Database", sizeof(DatabaseObject), 0, Py_TPFLAGS_DEFAULT, g_slots};

// DatabaseError is an OSError without errno: its str() shows the reason and the file
// rather than OSError's "[Errno None] ...".
py::object MakeDatabaseError() {
    py::object error = py::reinterpret_steal<py::object>(
        PyErr_NewExceptionWithDoc("quarnel.DatabaseError",
                                  "The file is not a database that can be read: an OSError whose strerror is the "
                                  "reason and filename the file.",
                                  PyExc_OSError, nullptr));
    if (!error) {
        throw py::error_already_set();
    }
    // is_method makes the function bind like a Python method; without it, str() of an error would
    // call it without self.
    error.attr("__str__") = py::cpp_function(
        [](const py::object& self) -> py::object {
            // With errno None, strerror "bad header" and filename "a.dat", the text is "bad
            // header: 'a.dat'". An error made with a single argument has no strerror and takes
            // OSError's own text below.
            if (self.attr("errno").is_none() && !self.attr("strerror").is_none()) {
                const py::object file = self.attr("filename");
                return file.is_none() ? py::str(self.attr("strerror"))
                                      : py::str("{}: {!r}").format(self.attr("strerror"), file);
            }
            // Called on OSError itself, because going through self would come back to this
            // function.
            return py::reinterpret_borrow<py::object>(PyExc_OSError).attr("__str__")(self);
        },
        py::is_method(error));
    return error;
}

} // namespace

PYBIND11_MODULE(_quarnel, m) {
    m.doc() = "The native part of the module quarnel (see quarnel).";

    // The order of the fields is a contract with LocationCache::Make, which passes its four values
    // by position. The module name lets pickle find the class as quarnel.Location.
    py::object location = py::module_::import("collections")
                              .attr("namedtuple")("Location", py::make_tuple("found", "text", "country", "area"),
                                                  py::arg("module") = "quarnel");
    location.attr("__doc__") = "The answer of a lookup: found (bool), and text, country and area (str), the location, "
                               "country and area of quarnel-cli lookup --json. Not found: the fallback text, and empty "
                               "parts.";
    m.attr("Location") = location;
    // The attribute above holds its own reference; this one is released into g_classes and not
    // dropped here, so the class stays alive for the caches even if the module's attribute is
    // deleted.
    g_classes.location = location.release().ptr();
    g_classes.ipv4Address = py::object(py::module_::import("ipaddress").attr("IPv4Address")).release().ptr();

    py::object databaseError = MakeDatabaseError();
    m.attr("DatabaseError") = databaseError;
    g_classes.databaseError = databaseError.release().ptr();

    py::object database = py::reinterpret_steal<py::object>(PyType_FromSpec(&g_spec));
    if (!database) {
        throw py::error_already_set();
    }
    m.attr("Database") = database;
    // Released so that the raw pointer captured by open() below keeps the type alive.
    auto* type = reinterpret_cast<PyTypeObject*>(database.release().ptr());

    m.def(
        "open",
        [type](const py::object& path) {
            // Allocates directly, since calling the class would run Init, which refuses None. If
            // the constructor below throws, self is released with its pointer still null, which
            // Dealloc accepts. No Call is needed, as pybind11 turns exceptions from its own
            // functions into Python errors.
            auto self = py::reinterpret_steal<py::object>(type->tp_alloc(type, 0));
            if (!self) {
                throw py::error_already_set();
            }
            reinterpret_cast<DatabaseObject*>(self.ptr())->database = new Database(path);
            return self;
        },
        py::arg("path") = py::none(),
        "Opens the database at path, or with None the one that quarnel-cli finds without --db: $QUARNEL_DB, else the "
        "first qqwry.dat in the current directory, the user's data folder and the system's.");
    m.attr("__version__") = quarnel::python::Handle::Version();
}
