// The engine's own texts in the application's four languages, chosen by the
// launch parameter "lang" (English for any other code).
(function () {
  'use strict';

  var tables = {
    en: {
      title: 'Reader',
      close: 'Close',
      previousPage: 'Previous page',
      nextPage: 'Next page',
      bookmark: 'Bookmark',
      readAloud: 'Read aloud',
      startingSpeech: 'Starting\u2026',
      stopReading: 'Stop reading',
      highlight: 'Highlight',
      removeHighlight: 'Remove highlight',
      note: 'Note',
      noteText: 'Note text',
      attach: 'Attach',
      deleteNote: 'Delete',
      cancel: 'Cancel',
      save: 'Save',
      google: 'Google',
      wikipedia: 'Wikipedia',
      define: 'Define'
    },
    fr: {
      title: 'Lecteur',
      close: 'Fermer',
      previousPage: 'Page pr\u00e9c\u00e9dente',
      nextPage: 'Page suivante',
      bookmark: 'Signet',
      readAloud: 'Lire \u00e0 voix haute',
      startingSpeech: 'D\u00e9marrage\u2026',
      stopReading: 'Arr\u00eater la lecture',
      highlight: 'Surligner',
      removeHighlight: 'Retirer le surlignage',
      note: 'Note',
      noteText: 'Texte de la note',
      attach: 'Joindre',
      deleteNote: 'Supprimer',
      cancel: 'Annuler',
      save: 'Enregistrer',
      google: 'Google',
      wikipedia: 'Wikip\u00e9dia',
      define: 'D\u00e9finir'
    },
    de: {
      title: 'Reader',
      close: 'Schlie\u00dfen',
      previousPage: 'Vorherige Seite',
      nextPage: 'N\u00e4chste Seite',
      bookmark: 'Lesezeichen',
      readAloud: 'Vorlesen',
      startingSpeech: 'Wird gestartet\u2026',
      stopReading: 'Vorlesen beenden',
      highlight: 'Markieren',
      removeHighlight: 'Markierung entfernen',
      note: 'Notiz',
      noteText: 'Notiztext',
      attach: 'Anh\u00e4ngen',
      deleteNote: 'L\u00f6schen',
      cancel: 'Abbrechen',
      save: 'Speichern',
      google: 'Google',
      wikipedia: 'Wikipedia',
      define: 'Definieren'
    },
    es: {
      title: 'Lector',
      close: 'Cerrar',
      previousPage: 'P\u00e1gina anterior',
      nextPage: 'P\u00e1gina siguiente',
      bookmark: 'Marcador',
      readAloud: 'Leer en voz alta',
      startingSpeech: 'Iniciando\u2026',
      stopReading: 'Detener la lectura',
      highlight: 'Resaltar',
      removeHighlight: 'Quitar resaltado',
      note: 'Nota',
      noteText: 'Texto de la nota',
      attach: 'Adjuntar',
      deleteNote: 'Eliminar',
      cancel: 'Cancelar',
      save: 'Guardar',
      google: 'Google',
      wikipedia: 'Wikipedia',
      define: 'Definir'
    }
  };

  // "fr", "fr-FR" and "fr_CA" all read French.
  function table(code) {
    var language = String(code || '').toLowerCase().split(/[-_]/)[0];
    return Object.prototype.hasOwnProperty.call(tables, language) ? language : 'en';
  }

  window.ostrelTexts = Object.freeze({
    language: table,
    of: function (code) { return tables[table(code)]; },
    // The text of one key in every language.
    every: function (key) {
      return Object.keys(tables).map(function (code) { return tables[code][key]; });
    }
  });
})();
