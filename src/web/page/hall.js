// The hall's standings, kept live over a WebSocket: the server sends them whole at once and again
// whenever they change. Texts are set as text, never as markup.
'use strict';

(() => {
  const texts = {
    nl: {
      locale: 'nl-NL',
      best: 'Top 10 (lager is beter)',
      place: 'Plaats',
      name: 'Naam',
      score: 'Score',
      newest: 'Nieuwste finishes',
      noRuns: 'Nog geen ritten',
      noFinish: 'Nog geen nieuwe finish',
      runs: (n) => (n === 1 ? '1 rit' : `${n} ritten`),
      placeOf: (place, runs) => `${place}e van ${runs}`,
      live: (time) => (time ? `Live, bijgewerkt om ${time}` : 'Live'),
      unreadable: (time) => `De lijst kan nu niet gelezen worden; dit is de stand${time ? ` van ${time}` : ''}`,
      offline: 'Geen verbinding met de server; opnieuw verbinden...',
    },
    en: {
      locale: 'en-GB',
      best: 'Top 10 (lower is better)',
      place: 'Place',
      name: 'Name',
      score: 'Score',
      newest: 'Latest finishes',
      noRuns: 'No runs yet',
      noFinish: 'No new finish yet',
      runs: (n) => (n === 1 ? '1 run' : `${n} runs`),
      placeOf: (place, runs) => `${ordinal(place)} of ${runs}`,
      live: (time) => (time ? `Live, updated at ${time}` : 'Live'),
      unreadable: (time) => `The list cannot be read just now; these are the standings${time ? ` of ${time}` : ''}`,
      offline: 'No connection to the server; reconnecting...',
    },
  };

  function ordinal(n) {
    const tens = n % 100;
    const suffix = tens >= 11 && tens <= 13 ? 'th' : ({ 1: 'st', 2: 'nd', 3: 'rd' })[n % 10] || 'th';
    return `${n}${suffix}`;
  }

  const t = texts[document.documentElement.lang === 'en' ? 'en' : 'nl'];
  const byId = (id) => document.getElementById(id);

  function clockTime(iso) {
    const time = iso ? new Date(iso) : null;
    return time && !Number.isNaN(time.getTime())
      ? time.toLocaleTimeString(t.locale, { hour: '2-digit', minute: '2-digit' })
      : '';
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    node.className = className;
    node.textContent = text;
    return node;
  }

  // An entry without a name (its name box was left empty) shows a dash.
  const nameOf = (entry) => entry.name || '\u2014';

  function render(standings) {
    const event = standings.event || 'Korvalo';
    document.title = standings.event ? `${standings.event} \u2013 Korvalo` : 'Korvalo';
    byId('event').textContent = event;
    byId('runs').textContent = t.runs(standings.runs);

    byId('best').querySelector('tbody').replaceChildren(...standings.best.map((entry) => {
      const row = document.createElement('tr');
      if (entry.newest) row.className = 'newest';
      row.append(element('td', 'place', `${entry.place}.`), element('td', 'name', nameOf(entry)),
                 element('td', 'score', String(entry.score)));
      return row;
    }));
    byId('best-empty').hidden = standings.best.length > 0;

    byId('newest').replaceChildren(...standings.newest.map((finish) => {
      const item = document.createElement('li');
      item.append(element('span', 'time', clockTime(finish.at)), element('span', 'name', nameOf(finish)),
                  element('span', 'score', String(finish.score)),
                  element('span', 'place', t.placeOf(finish.place, standings.runs)));
      return item;
    }));
    byId('newest-empty').hidden = standings.newest.length > 0;

    const status = byId('status');
    status.textContent = standings.readable ? t.live(clockTime(standings.updated))
                                            : t.unreadable(clockTime(standings.updated));
    status.className = standings.readable ? '' : 'problem';
  }

  let retry = 1000;
  function connect() {
    const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/ws`);
    socket.onopen = () => { retry = 1000; };
    socket.onmessage = (message) => render(JSON.parse(message.data));
    socket.onclose = () => {
      const status = byId('status');
      status.textContent = t.offline;
      status.className = 'problem';
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 15000);
    };
  }

  byId('best-title').textContent = t.best;
  byId('best-place').textContent = t.place;
  byId('best-name').textContent = t.name;
  byId('best-score').textContent = t.score;
  byId('newest-title').textContent = t.newest;
  byId('best-empty').textContent = t.noRuns;
  byId('newest-empty').textContent = t.noFinish;
  connect();
})();
